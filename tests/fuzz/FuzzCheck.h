// Shared by the fuzz targets: a check that stops the run with a message,
// a scratch folder for the targets that go through the file routines, and
// a reader that takes the fuzzer's bytes apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <dirent.h>
#include <unistd.h>

#include "platform/Platform.h"

// A broken property is a crash to the fuzzer: it keeps the input that
// caused it.
#define FUZZ_CHECK(cond)                                                                \
    do {                                                                                \
        if (!(cond)) {                                                                  \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                               \
        }                                                                               \
    } while (0)

// A folder for the files a target writes, made once per process, on a
// memory file system when there is one (the whole-file writes sync), and
// removed with its files when the process ends normally.
inline std::string FuzzFolderPath;

inline void FuzzRemoveFolder()
{
    if (DIR* d = opendir(FuzzFolderPath.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.' || (e->d_name[1] != '\0' && e->d_name[1] != '.'))
                unlink((FuzzFolderPath + "/" + e->d_name).c_str());
        closedir(d);
    }
    rmdir(FuzzFolderPath.c_str());
}

inline const std::string& FuzzFolder()
{
    if (FuzzFolderPath.empty()) {
        std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string tmpl = base + "/skav-fuzz-XXXXXX";
        if (mkdtemp(tmpl.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        FuzzFolderPath = tmpl;
        std::atexit(FuzzRemoveFolder);
    }
    return FuzzFolderPath;
}

// Writes a file in the scratch folder and returns its path.
inline std::string FuzzWrite(const std::string& name, const std::string& data)
{
    std::string path = FuzzFolder() + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(f != nullptr);
    FUZZ_CHECK(std::fwrite(data.data(), 1, data.size(), f) == data.size());
    FUZZ_CHECK(std::fclose(f) == 0);
    return path;
}

// Takes bytes off the front of the fuzzer's input; past the end it gives 0.
struct FuzzInput {
    const uint8_t* Data;
    size_t Size;

    uint8_t Byte()
    {
        if (Size == 0)
            return 0;
        Size--;
        return *Data++;
    }
    std::string Rest()
    {
        std::string s(reinterpret_cast<const char*>(Data), Size);
        Data += Size;
        Size = 0;
        return s;
    }
};

// The text with every "\n" made "\r\n", for text that has no "\r" of its own.
inline std::string WithCrlf(const std::string& text)
{
    std::string crlf;
    for (char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    return crlf;
}

// A run-time error (a failed file operation) is a finding too: stop with
// its number and place instead of leaving quietly with an exit code.
[[noreturn]] inline void FuzzRunError(int code, unsigned segment, unsigned offset)
{
    std::fprintf(stderr, "run-time error %d in module %u at line %u\n", code, segment, offset);
    std::abort();
}

// For the targets that run the door layer: any end of the program (a door
// exit code, a run-time error) is a finding. Install after DoorInit.
#define FUZZ_DOOR_EXIT_REPORT                                                         \
    [](int code, const RunErrorInfo& err) {                                           \
        std::fprintf(stderr, "the door ended the program: code %d%s\n", code,         \
                     err.Occurred ? " (run-time error)" : "");                        \
        std::abort();                                                                 \
    }
