// SPDX-License-Identifier: MIT
// The icon in the notification area, whichever kind the desktop has: Qt's own
// (a StatusNotifierItem where a panel's watcher runs at start, else XEmbed), or
// our own StatusNotifierItem for a watcher that comes later, while Qt's XEmbed
// icon stands aside. One object, one answer to "does an icon show?".
#pragma once

#include <QObject>
#include <QString>

class QIcon;
class QMenu;
class QSystemTrayIcon;
class StatusNotifierItem;

class Tray : public QObject
{
    Q_OBJECT

public:
    Tray(QMenu* menu, const QIcon& icon, const QString& toolTip, QObject* parent);
    bool IsShown() const { return shown; }
    void SetToolTip(const QString& text);
    // As the icon's balloon or a desktop notification; false where nothing can
    // show it: no icon, or an item whose desktop runs no notification server.
    bool ShowMessage(const QString& title, const QString& text);

Q_SIGNALS:
    void ShownChanged(bool shown);
    // A left click on the icon.
    void Activated();

private:
    bool eventFilter(QObject* object, QEvent* event) override;
    bool IconShows() const;
    void Update();

    QSystemTrayIcon* icon;
    bool qtTookWatcher;  // Qt's icon is a StatusNotifierItem of its own
    StatusNotifierItem* item = nullptr;
    bool shown = false;
};
