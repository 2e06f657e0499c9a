// A TempFolder seen the way Qt's own code sees a folder: its path and its files' paths as
// QString. For its owner alone (0700), removed with everything in it at the end.
#pragma once

#include <sys/stat.h>

#include <QString>

#include "support/folders.h"

namespace testsupport {

class TempDir {
 public:
  TempDir() {
    if (!folder_.path().empty() && chmod(folder_.path().c_str(), 0700) == 0) {
      path_ = QString::fromStdString(folder_.path());
    }
  }
  bool isValid() const { return !path_.isEmpty(); }
  const QString& path() const { return path_; }
  QString filePath(const QString& name) const { return path_ + QLatin1Char('/') + name; }

 private:
  TempFolder folder_;
  QString path_;
};

}  // namespace testsupport
