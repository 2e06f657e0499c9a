// The icon engine plugin of menuextension.cpp, built into the program (QT_STATICPLUGIN).
#pragma once

#include <QIconEngine>
#include <QIconEnginePlugin>
#include <QString>

namespace platform {

// Qt asks the icon engines, by the file's suffix, for an engine to each icon file added;
// this one gives a blank stand-in for the menu bar extension button's pictures while a menu
// bar is made (see BeginMenuBar) and nothing otherwise, so that Qt goes on as without it.
class DeferredExtensionIconPlugin : public QIconEnginePlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QIconEngineFactoryInterface_iid FILE "menuextension.json")

 public:
  QIconEngine* create(const QString& file) override;
};

}  // namespace platform
