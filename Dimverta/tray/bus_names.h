// SPDX-License-Identifier: MIT
// Who owns a name on the session bus, learnt without waiting: GetNameOwner asked
// at once, then the bus's word each time the owner changes (the bus sends the
// answer before any later change). A proxy made for the owner's unique name
// needs no blocking lookup of its own, as one for the well-known name does.
#pragma once

#include <QString>

#include <functional>

class QObject;

// owner(":1.42") once the name has an owner, or a new one; owner("") once it has
// none, or where there is no session bus. Nothing is called after context goes.
void WatchBusName(const QString& name, QObject* context, std::function<void(const QString& owner)> owner);
