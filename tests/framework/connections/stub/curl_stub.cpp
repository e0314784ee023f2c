// Named as libcurl, with its first function only: the loader must refuse it
// for what it lacks.
extern "C" int curl_global_init(long) { return 0; }
