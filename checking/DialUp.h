#pragma once
// Dialling a dial-up connection for an account's properties or for the
// default account properties, through the program's dial-up manager. Main
// thread (the busy cursor shows while a dial runs).
#include "records/GeneralAccountProperties.h"

namespace checking {

// When use is set and the properties ask for dialling (connection type
// dial-up, dial up when not connected, an entry name): dials the entry, with
// the properties' own user name and password when they have them, else with
// the phonebook's; hangUpAfterwards = the properties' hang-up switch; true
// whether or not the dial succeeded. Otherwise hangUpAfterwards = false and
// false. The caller checks beforehand that the machine is offline.
bool Dial(const records::TGeneralAccountProperties& properties, bool& hangUpAfterwards, bool use);

// With a usable dial-up manager and the machine offline: Dial with the
// default account properties. Otherwise hangUpAfterwards = false and false.
bool DialDefaultConnection(bool& hangUpAfterwards);

}  // namespace checking
