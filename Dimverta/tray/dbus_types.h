// SPDX-License-Identifier: MIT
// The records of the StatusNotifierItem and com.canonical.dbusmenu interfaces
// that D-Bus carries as structures. The adaptors are generated from the
// interfaces' XML (dbus/); only these structures' marshalling is written here.
#pragma once

#include <QDBusArgument>
#include <QDBusVariant>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// (iiay): an icon at one size, ARGB32 in network byte order.
struct ICON_PIXMAP
{
    int width;
    int height;
    QByteArray argb;
};

// (sa(iiay)ss)
struct ITEM_TOOLTIP
{
    QString iconName;
    QList<ICON_PIXMAP> pixmaps;
    QString title;
    QString text;
};

// (ia{sv}av): a menu entry and, for the root, its entries, each a MENU_LAYOUT in a variant.
struct MENU_LAYOUT
{
    int id;
    QVariantMap properties;
    QList<QDBusVariant> children;
};

// (ia{sv})
struct MENU_ITEM_PROPERTIES
{
    int id;
    QVariantMap properties;
};

// (ias): the properties an entry no longer has
struct MENU_ITEM_PROPERTY_NAMES
{
    int id;
    QStringList names;
};

// (isvu)
struct MENU_EVENT
{
    int id;
    QString eventId;
    QDBusVariant data;
    uint timestamp;
};

Q_DECLARE_METATYPE(ICON_PIXMAP)
Q_DECLARE_METATYPE(ITEM_TOOLTIP)
Q_DECLARE_METATYPE(MENU_LAYOUT)
Q_DECLARE_METATYPE(MENU_ITEM_PROPERTIES)
Q_DECLARE_METATYPE(MENU_ITEM_PROPERTY_NAMES)
Q_DECLARE_METATYPE(MENU_EVENT)

QDBusArgument& operator<<(QDBusArgument& argument, const ICON_PIXMAP& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& argument, ICON_PIXMAP& pixmap);
QDBusArgument& operator<<(QDBusArgument& argument, const ITEM_TOOLTIP& toolTip);
const QDBusArgument& operator>>(const QDBusArgument& argument, ITEM_TOOLTIP& toolTip);
QDBusArgument& operator<<(QDBusArgument& argument, const MENU_LAYOUT& layout);
const QDBusArgument& operator>>(const QDBusArgument& argument, MENU_LAYOUT& layout);
QDBusArgument& operator<<(QDBusArgument& argument, const MENU_ITEM_PROPERTIES& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, MENU_ITEM_PROPERTIES& item);
QDBusArgument& operator<<(QDBusArgument& argument, const MENU_ITEM_PROPERTY_NAMES& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, MENU_ITEM_PROPERTY_NAMES& item);
QDBusArgument& operator<<(QDBusArgument& argument, const MENU_EVENT& event);
const QDBusArgument& operator>>(const QDBusArgument& argument, MENU_EVENT& event);

// Once, before any of these crosses the bus.
void RegisterDBusTypes();
