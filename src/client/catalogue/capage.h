#pragma once

#include "value.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace vl {

// The counteragent page of the catalogue frame: the counteragent windows, a layer above, make it
// (the navigator with its group tree, counteragents and representatives) and register the maker
// when the program starts. Without one the page stays empty.
class CaPage : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    // Shows the business's groups with the counteragent to locate (Null: none; -13: the
    // representatives without counteragent).
    virtual void loadPage(const Value &locateCA, const Value &business, const Value &disabled, bool readOnly,
                          bool showToolbar, bool showAllRepr, bool showReprBox) = 0;
    // Moves the representatives list to the representative and makes it the chosen object.
    virtual void locateRepresentative(const Value &id) = 0;
    // Whether the representatives list was worked in last (or is the only list shown).
    virtual bool representativeChosen() const = 0;
    virtual Value currentId(bool representative) const = 0;
    virtual QString currentName(bool representative) const = 0;
    // The current representative's counteragent and its name.
    virtual Value reprCounteragent() const = 0;
    virtual QString reprCounteragentName() const = 0;
    // Where Enter on the tree's node sends the focus.
    virtual QWidget *focusTarget() const = 0;

signals:
    void chosenChanged();
    void objectActivated();
};

using CaPageMaker = std::function<CaPage *(QWidget *parent)>;
void SetCaPageMaker(CaPageMaker maker);
CaPage *MakeCaPage(QWidget *parent); // nullptr without a maker

} // namespace vl
