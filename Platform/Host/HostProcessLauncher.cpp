#include "HostProcessLauncher.h"

#include <QProcess>
#include <QStringList>

namespace tw::host {

bool HostProcessLauncher::launch(const std::string& path, const std::vector<std::string>& arguments) {
    // A bare name would be looked up in PATH.
    if (!path.starts_with('/'))
        return false;
    QStringList list;
    for (const auto& argument : arguments)
        list << QString::fromStdString(argument);
    return QProcess::startDetached(QString::fromStdString(path), list);
}

} // namespace tw::host
