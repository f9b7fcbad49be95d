// SPDX-License-Identifier: MIT
// The icon in the notification area, whichever kind the desktop has, as
// KStatusNotifierItem does it: our own StatusNotifierItem whenever a panel's
// watcher is there; Qt's QSystemTrayIcon, an XEmbed icon, only while none is,
// shown when the watcher goes and hidden when one takes the item. One object,
// one answer to "does an icon show?".
#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

class QMenu;
class QSystemTrayIcon;
class StatusNotifierItem;

class Tray : public QObject
{
    Q_OBJECT

public:
    Tray(QMenu* menu, const QIcon& icon, const QString& toolTip, QObject* parent);
    // Whether an icon shows; the first ShownChanged comes once that is known,
    // as the session bus answers (at once without one).
    bool IsShown() const { return shown; }
    bool IsKnown() const { return known; }
    void SetToolTip(const QString& text);
    // As a desktop notification or the XEmbed icon's balloon; false where nothing
    // can show it: no icon, or an item whose desktop runs no notification server.
    bool ShowMessage(const QString& title, const QString& text);

Q_SIGNALS:
    void ShownChanged(bool shown);
    // A left click on the icon.
    void Activated();
    // The wheel over the icon, in Qt's angle delta: 120 a notch, positive up.
    void Scrolled(int angle);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void Update();

private:
    void AskCapabilities(const QString& owner);
    bool XEmbedDocked() const;

    QMenu* menu;
    QIcon icon;
    QString toolTip;
    StatusNotifierItem* item = nullptr;
    QSystemTrayIcon* xembedIcon = nullptr;
    bool xembed = false;  // on X11: a Wayland session has no XEmbed tray
    bool shown = false;
    bool known = false;
    QString notifications;   // the notification server's unique name, while one runs
    bool bodyMarkup = true;  // whether it reads a message's body as markup: until it says, taken so
};
