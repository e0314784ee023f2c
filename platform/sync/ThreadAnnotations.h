#pragma once
// Lock annotations that clang checks with -Wthread-safety: which class is a
// lock (CAPABILITY), which guard takes and releases it (SCOPED_CAPABILITY,
// ACQUIRE, RELEASE), which fields a lock guards (GUARDED_BY, PT_GUARDED_BY)
// and which functions expect it held (REQUIRES) or not held (EXCLUDES).
// Other compilers see nothing.
#if defined(__clang__)
#define TALMO_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define TALMO_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) TALMO_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY TALMO_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) TALMO_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) TALMO_THREAD_ANNOTATION(pt_guarded_by(x))
#define ACQUIRED_BEFORE(...) TALMO_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define ACQUIRED_AFTER(...) TALMO_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define REQUIRES(...) TALMO_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define REQUIRES_SHARED(...) TALMO_THREAD_ANNOTATION(requires_shared_capability(__VA_ARGS__))
#define ACQUIRE(...) TALMO_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define ACQUIRE_SHARED(...) TALMO_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#define RELEASE(...) TALMO_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define RELEASE_SHARED(...) TALMO_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
#define RELEASE_GENERIC(...) TALMO_THREAD_ANNOTATION(release_generic_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) TALMO_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define EXCLUDES(...) TALMO_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) TALMO_THREAD_ANNOTATION(assert_capability(x))
#define RETURN_CAPABILITY(x) TALMO_THREAD_ANNOTATION(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS TALMO_THREAD_ANNOTATION(no_thread_safety_analysis)
