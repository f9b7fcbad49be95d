// SPDX-License-Identifier: MIT
#include "screens_service.h"

#include <QDBusConnection>

#include <algorithm>

#include "desk.h"
#include "screens_adaptor.h"
#include "verdicts.h"

namespace {

const char servicePath[] = "/org/dimverta/dimverta/screens";
// Calls waiting for their run, at most: a flood beyond them is refused (the
// caller may set the screens itself), not kept.
const size_t callsMost = 64;

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

}  // namespace

ScreensService::ScreensService(Desk* desk) : QObject(desk), desk(desk)
{
    new Screens1Adaptor(this);
    QDBusConnection::sessionBus().registerObject(servicePath, this, QDBusConnection::ExportAdaptors);
    connect(desk, &Desk::RunDone, this, &ScreensService::OnDone);
    connect(desk, &Desk::Told, this, [this](unsigned serial, const QString& nothingSet) {
        Answer(serial, false, [&nothingSet](const CALL& call) {
            return call.message.createReply({nothingSet, QString()});
        });
    });
}

bool ScreensService::Admit()
{
    if (calls.size() < callsMost)
        return true;
    sendErrorReply("org.dimverta.Error.Busy", "Too many calls are waiting for the screens");
    return false;
}

QString ScreensService::SetPercent(uint percent, QString&)
{
    if (percent > 100) {
        sendErrorReply(QDBusError::InvalidArgs, "A percentage is a whole number from 0 to 100");
        return {};
    }
    if (!Admit())
        return {};
    setDelayedReply(true);
    calls.push_back(CALL{message(), desk->Choose(int(percent)), false});
    return {};
}

QString ScreensService::Step(int step, QString&)
{
    if (step == 0 || step < -100 || step > 100) {
        sendErrorReply(QDBusError::InvalidArgs, "A step is a whole number from 1 to 100, up or down");
        return {};
    }
    if (!Admit())
        return {};
    setDelayedReply(true);
    calls.push_back(CALL{message(), desk->StepBy(step), true});
    return {};
}

// The screens as the last run found them; the first call looks at them.
QStringList ScreensService::List()
{
    if (const SCREENS* screens = desk->Screens()) {
        QStringList lines;
        for (const SCREEN& screen : screens->items)
            lines << Text(ListingLine(screen));
        return lines;
    }
    if (!Admit())
        return {};
    setDelayedReply(true);
    calls.push_back(CALL{message(), 0, false});
    desk->Look();
    return {};
}

// Each call is answered as pallumo would have told its own run: a step that
// left every screen at the end it went to did what was asked.
void ScreensService::OnDone(unsigned serial, const SCREENS& screens)
{
    Answer(serial, true, [&screens](const CALL& call) {
        if (!call.serial) {
            QStringList lines;
            for (const SCREEN& screen : screens.items)
                lines << Text(ListingLine(screen));
            return call.message.createReply(QVariant(lines));
        }
        bool reached = call.step && std::any_of(screens.items.begin(), screens.items.end(),
                                                [](const SCREEN& s) { return IsSettable(s); });
        std::string cause = reached ? std::string() : NothingSetCause(screens);
        return call.message.createReply({Text(cause), Text(cause.empty() ? NotSetText(screens) : "")});
    });
}

// The calls the newest intent up to serial carried out, and the listings where
// the screens were looked at.
void ScreensService::Answer(unsigned serial, bool listings, const std::function<QDBusMessage(const CALL&)>& reply)
{
    auto done = std::stable_partition(calls.begin(), calls.end(), [serial, listings](const CALL& call) {
        return call.serial ? call.serial > serial : !listings;
    });
    for (auto call = done; call != calls.end(); ++call)
        QDBusConnection::sessionBus().send(reply(*call));
    calls.erase(done, calls.end());
}
