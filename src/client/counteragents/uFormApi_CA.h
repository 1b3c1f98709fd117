#pragma once

#include "value.h"

#include <QString>

namespace vl {

struct TContact;

// Makes the navigator the catalogue's counteragent page (called when the program starts).
void InstallCounteragentWindows();

// Entry points of the counteragent windows. Each dialog belongs to the active window, is shown
// modally and freed.

// The counteragent dialog: id -1 creates one in the business (and group) given. True when it
// was closed with OK and the save succeeded; id then holds the counteragent and id_business the
// business the dialog held (0 for an edited one). Demands right 10.
bool EditContrAgent(int &id, int &id_business, bool isOwn, const Value &id_CAGroup);
// One contact person; true on OK with the values written back.
bool EditContact(TContact &contact);
// One comment: type -13 hides the type choice; true on OK.
bool EditComment(int &commentType, QString &text, int maxLength);
// The representative dialog: id -1 creates one for the counteragent (or, without one, in the
// business). True after OK, also when the save failed. Demands right 10.
bool EditRepr(Value &id_Repr, Value &id_ContrAgent, const Value &id_business);
// The counteragent group chooser "Выбор категории".
bool SelectCAGroup(const Value &id_business, Value &id_CAGroup, QString &groupName, bool showFullList, bool showNoGroup,
                   bool showNotDefined);

} // namespace vl
