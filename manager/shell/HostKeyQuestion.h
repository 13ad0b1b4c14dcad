#pragma once

#include "db/SshHostKeys.h"

class QWidget;

namespace veldry::manager {

// The question about an SSH server's unknown host key, as a sheet of `window` (objectName
// "sshHostKeyQuestion"): its fingerprint, "Add Key" (default) and "Cancel". Only "Add Key" adds
// the key to the user's known_hosts; the user then repeats what they did. Returns at once
// (open(), never exec()). UI thread.
class HostKeyQuestion
{
public:
    static void ask(QWidget *window, const db::SshHostKeys::Unknown &key);
};

} // namespace veldry::manager
