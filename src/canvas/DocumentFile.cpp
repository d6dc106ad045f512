// SPDX-License-Identifier: GPL-3.0-or-later
#include "canvas/DocumentFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "canvas/FantaroDoc.h"

namespace fantaro {

bool IsDocumentFile(const std::string& path) {
    const std::string ext = kDocumentExtension;
    if (path.size() <= ext.size()) return false;
    return std::equal(ext.rbegin(), ext.rend(), path.rbegin(), [](char a, char b) {
        return a == std::tolower(static_cast<unsigned char>(b));
    });
}

SaveTarget InspectSaveTarget(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? SaveTarget::Missing : SaveTarget::Occupied;
    return S_ISREG(st.st_mode) && st.st_size == 0 ? SaveTarget::EmptyFile : SaveTarget::Occupied;
}

bool WriteEmptyDocument(const std::string& path) {
    const auto slash = path.find_last_of('/');
    std::string temp = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
                       ".fantaro-save-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat old {};
    const mode_t mode = ::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? (old.st_mode & 07777)
                                                                                 : (0666 & ~mask);
    const bool written = ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool CFantaroDoc::DoFileSave(const SaveAsPrompt& askPath) {
    // The document's own file is rewritten without a question only while it is one of ours.
    const std::string& own = GetPathName();
    if (IsDocumentFile(own) && InspectSaveTarget(own) != SaveTarget::Occupied) {
        if (WriteEmptyDocument(own)) return true;
        if (m_reportSaveProblem) m_reportSaveProblem(own, SaveProblem::WriteFailed);
    }
    if (!askPath) return false;
    std::string suggested = GetTitle();
    const auto dot = suggested.find_last_of('.');
    if (dot != std::string::npos && dot != 0) suggested.erase(dot);
    suggested += kDocumentExtension;
    for (;;) {
        const std::optional<std::string> chosen = askPath(suggested);
        if (!chosen || chosen->empty()) return false;
        std::string target = *chosen;
        // Whatever name was typed, what we write is a document file, never a picture; the
        // questions below name that file.
        if (!IsDocumentFile(target)) target += kDocumentExtension;
        const SaveTarget state = InspectSaveTarget(target);
        std::optional<SaveProblem> problem;
        if (state == SaveTarget::Occupied) {
            problem = SaveProblem::NotAnEmptyDocument;
        } else if (state == SaveTarget::EmptyFile && m_confirmReplace && !m_confirmReplace(target)) {
            continue;
        } else if (WriteEmptyDocument(target)) {
            SetPathName(target);
            return true;
        } else {
            problem = SaveProblem::WriteFailed;
        }
        if (!m_reportSaveProblem) return false;
        m_reportSaveProblem(target, *problem);
        const auto slash = target.find_last_of('/');
        suggested = slash == std::string::npos ? target : target.substr(slash + 1);
    }
}

}  // namespace fantaro
