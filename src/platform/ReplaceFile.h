// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <string>

namespace fantaro {

// Replaces a file whole: the new content goes into a file in the target's folder (through a
// symbolic link, the folder of the file it leads to: WriteTarget) that gets the target's name
// only by one rename, once it is complete and on disk, so a failure or a
// crash leaves the old file (or nothing) under the name, never a part.
//
// The temporary is unnamed (O_TMPFILE) where the file system allows, so that even SIGKILL
// leaves nothing; Commit links it in under a hidden name and renames that over the target at
// once. Otherwise it is a named hidden file ".fantaro-TAG-XXXXXX.EXT". Either is removed by
// Discard, the destructor and, once RemoveTemporariesOnSignals was called, by SIGINT, SIGTERM
// and SIGHUP. The replaced file keeps the target's permissions; a new one gets the creation
// mode (0666 less the umask).
class ReplaceFile {
public:
    // tag names the hidden temporary ("render", "record", "save"); it keeps the target's
    // extension when keepExtension is set, so that tools that read a name see the format.
    ReplaceFile(std::string target, std::string tag, bool keepExtension = true);
    ~ReplaceFile();
    ReplaceFile(const ReplaceFile&) = delete;
    ReplaceFile& operator=(const ReplaceFile&) = delete;

    // Opens an unnamed temporary. Empty on success; noUnnamed is set (and nothing is
    // reported) when the file system or the kernel has no unnamed files.
    [[nodiscard]] std::string OpenUnnamed(bool& noUnnamed);
    // Creates a named temporary. Empty on success, else the reason.
    [[nodiscard]] std::string OpenNamed();
    [[nodiscard]] bool IsOpen() const { return m_fd >= 0; }
    [[nodiscard]] bool Unnamed() const { return m_unnamed; }
    // A name that opens the temporary, for writers that take a name (an encoder).
    [[nodiscard]] std::string WriterPath() const;
    // Appends bytes. Empty on success, else the reason.
    [[nodiscard]] std::string Write(const void* data, std::size_t size);
    // Puts the permissions, syncs, gives the file the target's name. Empty on success, else
    // the reason (and nothing is left).
    [[nodiscard]] std::string Commit();
    // Removes what was written; the target stays as it was.
    void Discard();
    // The errno behind the last reason returned, 0 when the system gave none.
    [[nodiscard]] int LastErrno() const { return m_errno; }

    // Installs, once, handlers that remove every named temporary of the process on SIGINT,
    // SIGTERM and SIGHUP before the signal ends it as it would have; a signal ignored at start
    // (nohup) stays ignored. For programs without an event loop; the window quits instead.
    static void RemoveTemporariesOnSignals();

private:
    [[nodiscard]] std::string LinkAndRename();
    void Track(const std::string& name);
    void Untrack();
    std::string Errno();  // the reason errno gives, kept in m_errno

    std::string m_target;
    std::string m_tag;
    bool m_keepExtension = true;
    int m_fd = -1;
    bool m_unnamed = false;
    unsigned m_mode = 0666;
    std::string m_temp;  // a named temporary while it exists
    int m_slot = -1;     // its place among those a signal removes
    int m_errno = 0;
};

// Where a write to path lands: path itself, or the file its symbolic links lead to, which need
// not exist yet (a dangling link's target is created). Relative targets are taken from the
// link's folder.
[[nodiscard]] std::string WriteTarget(const std::string& path);

// Why a file cannot be written under path, known before any work: a name longer than its
// folder takes, or an existing file without write permission for the user. The permission
// bits decide, not access(), so that root too keeps its hands off a read-only file. Empty
// when neither.
[[nodiscard]] std::string TargetProblem(const std::string& path);

// The permissions a new file gets: 0666 less the process's umask, read without changing it
// where the kernel tells (/proc), so no other thread ever sees another umask.
[[nodiscard]] unsigned CreationMode();

}  // namespace fantaro
