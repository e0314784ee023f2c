#pragma once
// What the client tells of the computer it runs on: the system's name (from
// os-release), whether it is a 64-bit x86 system, the processor clock (from
// cpuinfo) and the memory figures. Only static functions; the files read
// can be moved for tests.
#include <cstdint>
#include <string>

namespace settings {

class CSystemInfo {
public:
    CSystemInfo() = delete;

    // The system's name ("Debian GNU/Linux 12 (bookworm)"); with the build,
    // the kernel's release follows ("... (Build 6.1.0-13-amd64)"); " (x64)"
    // ends it on a 64-bit x86 system. Empty when the name cannot be read.
    static std::string GetOsVersionName(bool withBuild, const std::string& osRelease = {});
    // False when the system cannot tell; else true, with `x64` set when the
    // processor is a 64-bit x86 one.
    static bool IsX64System(bool& x64);
    // The processor's clock in MHz; -1 when unknown.
    static int32_t GetCpuMhz(const std::string& cpuinfo = "/proc/cpuinfo");
    // Quantity: 0 total physical memory, 1 available physical memory, 2
    // total page file (memory and swap), 3 available page file, 4 total
    // virtual address space, 5 available virtual address space. Unit: 0
    // bytes, 1 KiB, 2 MiB, 3 GiB (whole units, the fraction dropped).
    static double GetMemoryStatus(int quantity, int unit);
};

}  // namespace settings
