// SPDX-License-Identifier: MIT
#include "dimverta_call.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

namespace {

const char dimvertaName[] = "org.dimverta.dimverta";
const char screensPath[] = "/org/dimverta/dimverta/screens";
const char screensInterface[] = "org.dimverta.Screens1";
// A dimverta whose loop does not answer a ping at once is stuck: pallumo goes on alone.
const uint64_t pingTimeoutUs = 2000000;
// Its run may wait for every monitor and for buses other programs hold, as pallumo's own would.
const uint64_t callTimeoutUs = 120000000;

// The unique name of the dimverta that is the user's own, as the bus tells who
// owns the name; "" where none is.
std::string OwnDimverta(sd_bus* bus)
{
    sd_bus_creds* creds = nullptr;
    if (sd_bus_get_name_creds(bus, dimvertaName, SD_BUS_CREDS_UNIQUE_NAME | SD_BUS_CREDS_EUID | SD_BUS_CREDS_UID,
                              &creds) < 0)
        return "";
    uid_t uid;
    const char* unique = nullptr;
    bool ours = (sd_bus_creds_get_euid(creds, &uid) >= 0 || sd_bus_creds_get_uid(creds, &uid) >= 0) &&
                uid == geteuid() && sd_bus_creds_get_unique_name(creds, &unique) >= 0;
    std::string owner = ours ? unique : "";
    sd_bus_creds_unref(creds);
    return owner;
}

// One call, to that very connection: a dimverta that came after the look is not asked.
bool Call(sd_bus* bus, const std::string& owner, const char* interface, const char* method, char type, int value,
          uint64_t timeoutUs, sd_bus_message** reply)
{
    sd_bus_message* call = nullptr;
    if (sd_bus_message_new_method_call(bus, &call, owner.c_str(), screensPath, interface, method) < 0)
        return false;
    int r = 0;
    if (type == 'u')
        r = sd_bus_message_append(call, "u", unsigned(value));
    else if (type == 'i')
        r = sd_bus_message_append(call, "i", value);
    sd_bus_error error{};  // SD_BUS_ERROR_NULL, which is C
    if (r >= 0)
        r = sd_bus_call(bus, call, timeoutUs, &error, reply);
    sd_bus_error_free(&error);
    sd_bus_message_unref(call);
    return r >= 0;
}

std::optional<DIMVERTA_ANSWER> Ask(const char* method, char type, int value)
{
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0)
        return std::nullopt;
    std::optional<DIMVERTA_ANSWER> answer;
    std::string owner = OwnDimverta(bus);
    sd_bus_message* reply = nullptr;
    if (!owner.empty() && Call(bus, owner, "org.freedesktop.DBus.Peer", "Ping", 0, 0, pingTimeoutUs, &reply)) {
        reply = sd_bus_message_unref(reply);
        const char *nothingSet, *notSet;
        if (Call(bus, owner, screensInterface, method, type, value, callTimeoutUs, &reply) &&
            sd_bus_message_read(reply, "ss", &nothingSet, &notSet) >= 0)
            answer = DIMVERTA_ANSWER{nothingSet, notSet};
        sd_bus_message_unref(reply);
    }
    sd_bus_flush_close_unref(bus);
    return answer;
}

}  // namespace

std::optional<DIMVERTA_ANSWER> AskDimvertaToSet(unsigned percent)
{
    return Ask("SetPercent", 'u', int(percent));
}

std::optional<DIMVERTA_ANSWER> AskDimvertaToStep(int step)
{
    return Ask("Step", 'i', step);
}
