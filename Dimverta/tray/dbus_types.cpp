// SPDX-License-Identifier: MIT
#include "dbus_types.h"

#include <QDBusMetaType>

// Each structure is its fields in order, both ways.
template <typename... Fields>
static QDBusArgument& Write(QDBusArgument& argument, const Fields&... fields)
{
    // Without this pair the fields would go out as separate values, not as one structure. The fold
    // streams them from left to right, so the argument order is the wire order.
    argument.beginStructure();
    (argument << ... << fields);
    argument.endStructure();
    return argument;
}

// Reading takes a const QDBusArgument, as Qt's own extraction operators do. The fields must be
// listed as in the matching Write call, or values land in the wrong members.
template <typename... Fields>
static const QDBusArgument& Read(const QDBusArgument& argument, Fields&... fields)
{
    argument.beginStructure();
    (argument >> ... >> fields);
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& a, const ICON_PIXMAP& p)
{
    return Write(a, p.width, p.height, p.argb);
}
const QDBusArgument& operator>>(const QDBusArgument& a, ICON_PIXMAP& p)
{
    return Read(a, p.width, p.height, p.argb);
}
QDBusArgument& operator<<(QDBusArgument& a, const ITEM_TOOLTIP& t)
{
    // The list is streamed through ICON_PIXMAP's own operator, which gives the inner a(iiay).
    return Write(a, t.iconName, t.pixmaps, t.title, t.text);
}
const QDBusArgument& operator>>(const QDBusArgument& a, ITEM_TOOLTIP& t)
{
    return Read(a, t.iconName, t.pixmaps, t.title, t.text);
}
QDBusArgument& operator<<(QDBusArgument& a, const MENU_LAYOUT& l)
{
    // The children are variants, so this operator does not call itself directly: Qt marshals each
    // nested MENU_LAYOUT by its registered type.
    return Write(a, l.id, l.properties, l.children);
}
const QDBusArgument& operator>>(const QDBusArgument& a, MENU_LAYOUT& l)
{
    return Read(a, l.id, l.properties, l.children);
}
QDBusArgument& operator<<(QDBusArgument& a, const MENU_ITEM_PROPERTIES& i)
{
    return Write(a, i.id, i.properties);
}
const QDBusArgument& operator>>(const QDBusArgument& a, MENU_ITEM_PROPERTIES& i)
{
    return Read(a, i.id, i.properties);
}
QDBusArgument& operator<<(QDBusArgument& a, const MENU_ITEM_PROPERTY_NAMES& i)
{
    return Write(a, i.id, i.names);
}
const QDBusArgument& operator>>(const QDBusArgument& a, MENU_ITEM_PROPERTY_NAMES& i)
{
    return Read(a, i.id, i.names);
}
QDBusArgument& operator<<(QDBusArgument& a, const MENU_EVENT& e)
{
    // As a QDBusVariant, data keeps its type on the wire, which gives (isvu).
    return Write(a, e.id, e.eventId, e.data, e.timestamp);
}
const QDBusArgument& operator>>(const QDBusArgument& a, MENU_EVENT& e)
{
    return Read(a, e.id, e.eventId, e.data, e.timestamp);
}

// Ties each type to its operators at run time; Q_DECLARE_METATYPE alone does not let QtDBus
// marshal it.
void RegisterDBusTypes()
{
    qDBusRegisterMetaType<ICON_PIXMAP>();
    // A list is a type of its own to QtDBus, so registering the element does not cover it.
    qDBusRegisterMetaType<QList<ICON_PIXMAP>>();
    qDBusRegisterMetaType<ITEM_TOOLTIP>();
    qDBusRegisterMetaType<MENU_LAYOUT>();
    qDBusRegisterMetaType<MENU_ITEM_PROPERTIES>();
    qDBusRegisterMetaType<QList<MENU_ITEM_PROPERTIES>>();
    qDBusRegisterMetaType<MENU_ITEM_PROPERTY_NAMES>();
    qDBusRegisterMetaType<QList<MENU_ITEM_PROPERTY_NAMES>>();
    qDBusRegisterMetaType<MENU_EVENT>();
    qDBusRegisterMetaType<QList<MENU_EVENT>>();
}
