// SPDX-License-Identifier: MIT
#include "plasma_screens.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

#include "brightness_map.h"
#include "bus_names.h"
#include "screens.h"

namespace {

// Keeps a list of the displays Plasma's brightness service offers, with their ranges and levels,
// and sets them over the session bus. A change of the service's owner, or a display added or
// removed, starts a new read: first the names, then one call for each display. Signals and
// successful set calls update the list between reads, and Changed tells of it. The calls are
// asynchronous, so a generation number ties each reply to the read it belongs to.
const char service[] = "org.kde.ScreenBrightness";
const char rootPath[] = "/org/kde/ScreenBrightness";
const char rootInterface[] = "org.kde.ScreenBrightness";
const char displayInterface[] = "org.kde.ScreenBrightness.Display";
// Plasma's own displays, at most: a service that names more is not a desk's.
const size_t displaysMost = 64;
// Its call answers at once; past this, its display counts as not set.
const int callTimeoutMs = 5000;
// Plasma's own indicator stays quiet: dimverta's menu and tooltip tell the level.
const uint suppressIndicator = 0x1;

// The names are appended to an object path, so one that is empty or holds a slash, a dot or a dash
// is dropped before any call is made with it.
bool IsPathElement(const QString& name)
{
    static const QRegularExpression element("^[A-Za-z0-9_]{1,64}$");
    return element.match(name).hasMatch();
}

QDBusMessage Call(const QString& destination, const QString& path, const char* interface, const char* method)
{
    return QDBusMessage::createMethodCall(destination, path, interface, method);
}

}  // namespace

PlasmaScreens::PlasmaScreens(QObject* parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.connect(service, rootPath, rootInterface, "BrightnessChanged", this,
                SLOT(OnBrightnessChanged(QString, int, QString, QString)));
    bus.connect(service, rootPath, rootInterface, "BrightnessRangeChanged", this,
                SLOT(OnRangeChanged(QString, int, int)));
    // The slot takes no arguments: whichever display came or went, the whole list is read anew.
    bus.connect(service, rootPath, rootInterface, "DisplayAdded", this, SLOT(ReadDisplays()));
    bus.connect(service, rootPath, rootInterface, "DisplayRemoved", this, SLOT(ReadDisplays()));
    WatchBusName(service, this, [this](const QString& newOwner) { Watch(newOwner); });
}

void PlasmaScreens::Watch(const QString& newOwner)
{
    // Set before the read, which sends its calls to this owner or, where it is empty, clears the
    // list.
    owner = newOwner;
    ReadDisplays();
}

// The displays' names, then each one's range and level; until all have answered
// the displays known before stand.
void PlasmaScreens::ReadDisplays()
{
    // Each read makes the earlier ones outdated: if read 4 starts while a reply to read 3 is on
    // its way, that reply finds 3 != 4 and is dropped.
    unsigned asked = ++generation;
    if (owner.isEmpty()) {
        bool had = !displays.empty();
        displays.clear();
        if (had)
            emit Changed();
        return;
    }
    QDBusMessage get = Call(owner, rootPath, "org.freedesktop.DBus.Properties", "Get");
    get << rootInterface << "DisplaysDBusNames";
    auto reply = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(get, callTimeoutMs), this);
    connect(reply, &QDBusPendingCallWatcher::finished, this, [this, asked](QDBusPendingCallWatcher* call) {
        // The watcher is still emitting its signal here, so it cannot be deleted directly; placed
        // first, this also covers the early returns.
        call->deleteLater();
        QDBusPendingReply<QDBusVariant> names = *call;
        if (asked != generation)
            return;
        // A failed reply counts as an empty list, the same as a service without displays.
        QStringList list = names.isValid() ? names.value().variant().toStringList() : QStringList();
        list.erase(std::remove_if(list.begin(), list.end(), [](const QString& n) { return !IsPathElement(n); }),
                   list.end());
        list.removeDuplicates();
        if (list.size() > qsizetype(displaysMost))
            list = list.mid(0, qsizetype(displaysMost));
        displays.clear();
        for (const QString& name : list)
            ReadDisplay(name, asked);
        // With names in the list, the displays' own replies emit Changed; without any, no further
        // reply will come to do it.
        if (list.isEmpty())
            emit Changed();
    });
}

void PlasmaScreens::ReadDisplay(const QString& name, unsigned asked)
{
    QDBusMessage getAll = Call(owner, QString(rootPath) + "/" + name, "org.freedesktop.DBus.Properties", "GetAll");
    getAll << displayInterface;
    auto reply = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(getAll, callTimeoutMs), this);
    connect(reply, &QDBusPendingCallWatcher::finished, this, [this, name, asked](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        QDBusPendingReply<QVariantMap> properties = *call;
        // Find keeps a display from being listed twice. A failed reply leaves out only its own
        // display; the others still arrive, in the order of their answers.
        if (asked != generation || !properties.isValid() || Find(name))
            return;
        bool maximumRead, brightnessRead;
        int maximum = properties.value().value("MaxBrightness").toInt(&maximumRead);
        int brightness = properties.value().value("Brightness").toInt(&brightnessRead);
        // A missing or non-numeric property fails its toInt. Stored maximums are thus positive,
        // and each clamp to 0..maximum has a valid range.
        if (!maximumRead || !brightnessRead || maximum <= 0)
            return;
        displays.push_back(DISPLAY{name, maximum, std::clamp(brightness, 0, maximum)});
        emit Changed();
    });
}

// The pointer leads into the vector: use it at once, as a new read or an added display can make it
// dangle.
PlasmaScreens::DISPLAY* PlasmaScreens::Find(const QString& name)
{
    auto display = std::find_if(displays.begin(), displays.end(), [&](const DISPLAY& d) { return d.name == name; });
    return display == displays.end() ? nullptr : &*display;
}

// The display ids of its signals are its objects' names.
void PlasmaScreens::OnBrightnessChanged(const QString& id, int brightness, const QString&, const QString&)
{
    // A signal for a display not listed is ignored; if its read is still under way, the reply
    // brings the level.
    if (DISPLAY* display = Find(id)) {
        display->brightness = std::clamp(brightness, 0, display->maximum);
        emit Changed();
    }
}

void PlasmaScreens::OnRangeChanged(const QString& id, int maximum, int brightness)
{
    DISPLAY* display = Find(id);
    if (!display)
        return;
    // A range without room is not stored; the new read decides whether the display stays.
    if (maximum <= 0) {
        ReadDisplays();
        return;
    }
    display->maximum = maximum;
    display->brightness = std::clamp(brightness, 0, maximum);
    emit Changed();
}

std::vector<int> PlasmaScreens::Percents() const
{
    std::vector<int> percents;
    for (const DISPLAY& display : displays)
        percents.push_back(int(LevelPercent(uint32_t(display.brightness), 0, uint32_t(display.maximum))));
    return percents;
}

void PlasmaScreens::SetPercent(int percent, std::function<void(bool)> done)
{
    SetEach(
        [percent](const DISPLAY& d) {
            return int(MapPercentToBrightness(BrightnessPercent(percent), 0, uint32_t(d.maximum)));
        },
        std::move(done));
}

void PlasmaScreens::Step(int step, std::function<void(bool)> done)
{
    // Each display moves from its own known level, so the result depends on the stored brightness
    // being current.
    SetEach([step](const DISPLAY& d) { return int(StepLevel(uint32_t(d.brightness), 0, uint32_t(d.maximum), step)); },
            std::move(done));
}

// Each display's call at once; the level it took is known before Plasma's
// signal tells it, so that a notch right after counts from it.
void PlasmaScreens::SetEach(const std::function<int(const DISPLAY&)>& level, std::function<void(bool)> done)
{
    // Shared by the replies of one SetEach and freed with the last of them. With three displays
    // and one failure, waiting falls from 3 to 0, reached is true, and done runs once with true.
    struct RUN
    {
        size_t waiting;
        bool reached = false;
        std::function<void(bool)> done;
    };
    auto run = std::make_shared<RUN>(RUN{displays.size(), false, std::move(done)});
    // No reply would ever call done here, so it runs at once, before SetEach returns.
    if (displays.empty()) {
        run->done(false);
        return;
    }
    for (const DISPLAY& display : displays) {
        int to = level(display);
        QDBusMessage set = Call(owner, QString(rootPath) + "/" + display.name, displayInterface, "SetBrightness");
        set << to << suppressIndicator;
        auto reply = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(set, callTimeoutMs), this);
        // Name and generation are copied for the reply, since the display itself may have left the
        // list by then.
        QString name = display.name;
        unsigned asked = generation;
        connect(reply, &QDBusPendingCallWatcher::finished, this,
                [this, run, name, to, asked](QDBusPendingCallWatcher* call) {
                    call->deleteLater();
                    bool taken = !call->isError();
                    // After a new read has begun, the level sent is no longer written into the
                    // list, but the call still counts as reached.
                    if (DISPLAY* display = Find(name); taken && display && asked == generation) {
                        // The range may have shrunk since the call: 80 sent with a maximum now at
                        // 50 is stored as 50.
                        display->brightness = std::clamp(to, 0, display->maximum);
                        emit Changed();
                    }
                    run->reached = run->reached || taken;
                    if (--run->waiting == 0)
                        run->done(run->reached);
                });
    }
}
