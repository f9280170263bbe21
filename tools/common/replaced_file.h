// A regular file written under a temporary name beside it and renamed over it at the end, so that a failed
// or stopped write never leaves a cut-off file under the asked name and an older file stays whole until
// the new one is complete. A symlink is followed: its target is replaced and the link stays a link. The
// new file keeps the old one's mode and, where the system allows, its owner; a file the user may not write
// is refused as cp refuses it. Only the temporary file is ever removed. The new file is put on the disk
// before the rename only where it replaces an older one: with nothing older there is nothing to lose, and
// the disk's own pace is left to the system.
#pragma once
#include <string>

struct ReplacedFile {
    std::string finalPath;     // the file the temporary one becomes (a symlink's target)
    std::string temporaryPath; // empty when none is open
    bool replacing = false;    // an older file stands at finalPath: synced before the rename
};

// The file a path finally names: a symlink's target (also one not there yet), otherwise the path.
std::string replacedTarget(const std::string& path);
// Creates the temporary file beside the one path names; its descriptor, or -1 with errorText ("cannot
// create out.wav: Permission denied").
int createReplacement(ReplacedFile& file, const std::string& path, std::string& errorText);
// Starts writing what fd (the temporary file) holds so far to the disk, without waiting for it, so that
// the sync before the rename waits only for what came after; nothing where no older file is replaced.
void startReplacementWriteback(const ReplacedFile& file, int fd);
// Puts the written temporary file on the disk (where it replaces one) and renames it into place; false with
// errno set, the temporary file then still there for dropReplacement.
bool commitReplacement(ReplacedFile& file);
// Removes the temporary file, if any.
void dropReplacement(ReplacedFile& file);
