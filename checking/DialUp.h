#pragma once
// Dialling a dial-up connection for an account's properties or for the
// default account properties, through the program's dial-up manager. Main
// thread (the busy cursor shows while a dial runs; the window's events run
// meanwhile).
#include "records/GeneralAccountProperties.h"

namespace checking {

enum class TDialResult {
    NotAsked,  // the properties do not ask for a dial
    Dialled,   // the connection is up
    Failed,    // the properties asked for a dial and it failed (told in a red line)
};

// When use is set and the properties ask for dialling (connection type
// dial-up, dial up when not connected, an entry name): dials the entry, with
// the properties' own user name and password when they have them, else with
// the phonebook's. hangUpAfterwards = the properties' hang-up switch once the
// dial went through, else false. A dial that fails (or finds no dial-up
// manager to dial with) is a red line in the check log naming the
// connection. The caller checks beforehand that the machine is offline.
TDialResult Dial(const records::TGeneralAccountProperties& properties, bool& hangUpAfterwards, bool use);

// With a usable dial-up manager and the machine offline: Dial with the
// default account properties. Otherwise hangUpAfterwards = false and NotAsked.
TDialResult DialDefaultConnection(bool& hangUpAfterwards);

}  // namespace checking
