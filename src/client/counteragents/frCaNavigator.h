#pragma once

#include "catalogue/capage.h"
#include "value.h"

class QSplitter;

namespace vl {

class TfCAGroupList;
class TfCntrAgentList;
class TfReprList;

// Three panes kept in step: the counteragent groups of a business (or of every business of the
// user) on the left, the counteragents of the selected group at the top right and the
// representatives of the current counteragent below. "Все представители" and "Контрагент не
// определен" hide the counteragents and list representatives of the business instead.
class TfCaNavigator : public CaPage {
    Q_OBJECT

public:
    explicit TfCaNavigator(QWidget *parent = nullptr);
    ~TfCaNavigator() override;

    // business -13: every business of the user. A counteragent to locate brings its business
    // and group from the server.
    void LoadNavigator(const Value &locateCA, const Value &business, const Value &disabled, const Value &isOwn,
                       bool readOnly, bool showToolbar, int functionCode, bool showAllRepr);

    Value GetContrAgentID() const; // Null while the counteragent list is hidden
    QString GetContrAgentName() const;
    Value GetReprID() const;
    QString GetReprName() const;
    bool ReprVisible() const;
    void LocateContrAgent(const Value &id);
    void LocateRepr(const Value &id);
    Value GetBusinessID() const;
    // The host may hide the representatives (the counteragent list fills the right side).
    void setReprBoxVisible(bool on);
    // Whether the user last worked in the representatives list.
    bool ReprChosen() const { return m_reprChosen; }

    TfCAGroupList *fCAGroupList1;
    QSplitter *Splitter1;
    QSplitter *Splitter2;
    TfCntrAgentList *fCntrAgentList1;
    TfReprList *fReprList1;

    // The catalogue's page.
    void loadPage(const Value &locateCA, const Value &business, const Value &disabled, bool readOnly, bool showToolbar,
                  bool showAllRepr, bool showReprBox) override;
    void locateRepresentative(const Value &id) override;
    bool representativeChosen() const override;
    Value currentId(bool representative) const override;
    QString currentName(bool representative) const override;
    Value reprCounteragent() const override;
    QString reprCounteragentName() const override;
    QWidget *focusTarget() const override;

private:
    void onGroupChanged();
    void loadReprsOfCurrent();

    Value m_business = Value::null();
    Value m_disabled = Value::null();
    Value m_isOwn = Value::null();
    bool m_readOnly = false;
    bool m_showToolbar = true;
    bool m_showAllRepr = false;
    bool m_reprBox = true;
    bool m_reprChosen = false;
};

} // namespace vl
