/*
 * Wraps the catalogue frame as a modal chooser of one object of the allowed kinds. load stores the
 * kind mask, with listed representatives folded into plain ones, and fills the frame. Each change
 * of the frame's choice reruns canAccept, which enables OK and names the choice in the top line.
 * After an accepted run, takeSelection copies the chosen object out of the frame; SelectLCObject
 * and SelectLCObjectInBsn combine these steps for all businesses or for one. The dialog's
 * placement is restored on the first show and saved on close.
 */
#include "uLCSelectorUn.h"

#include "frLCEntFrame.h"

#include "common/session.h"
#include "codes.h"
#include "common/foMyFunc.h"
#include "common/messageservice.h"
#include "common/uInputBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vl {

namespace {

struct KindText {
    quint8 kind;
    const char16_t *prompt; // after "Выберите "
    const char16_t *chosen; // before the object's name
};

// Table order is the order of names in the prompt. A kind missing from the table gets no prompt
// name and no "chosen" line.
const KindText kKindTexts[] = {
    {LCAccount, u"счет", u"Выбран счет"},
    {LCWarehouse, u"склад", u"Выбран склад"},
    {LCManufacture, u"производство", u"Выбрано производство"},
    {LCCounteragent, u"конитрагента", u"Выбран контрагент"},
    {LCRepresentative, u"представителя", u"Выбран представитель"},
    {LCGoods, u"товар", u"Выбран товар"},
};

// The listed-representative bit is replaced by the plain representative bit, so the prompt and
// canAccept see a single representative kind. A mask without the listed bit comes back unchanged.
quint16 withoutListedRepresentatives(quint16 kinds)
{
    if (kinds & lcKindBit(LCListedRepr))
        kinds = quint16((kinds & ~lcKindBit(LCListedRepr)) | lcKindBit(LCRepresentative));
    return kinds;
}

} // namespace

// Collects names in table order, not bit order, then joins them: the last two with " или ", the
// others with ", ". For example, accounts, warehouses and goods give "Выберите счет, склад или
// товар", and an empty mask gives "Выберите " alone.
QString SelectorPrompt(quint16 kinds)
{
    kinds = withoutListedRepresentatives(kinds);
    QStringList names;
    for (const KindText &k : kKindTexts) {
        if (kinds & lcKindBit(k.kind))
            names.append(QString::fromUtf16(k.prompt));
    }
    QString text;
    for (int i = 0; i < names.size(); ++i) {
        if (i > 0)
            text += i == names.size() - 1 ? QStringLiteral(" или ") : QStringLiteral(", ");
        text += names.at(i);
    }
    return QStringLiteral("Выберите ") + text;
}

TLCSelectorUn::TLCSelectorUn(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LCSelectorUn"));
    setWindowTitle(QStringLiteral("Объекты системы"));
    resize(905, 614);

    lbChosen = new QLabel(QStringLiteral("Ничего не выбрано"), this);
    lbChosen->setObjectName(QStringLiteral("lbChosen"));
    QFont bold = lbChosen->font();
    bold.setBold(true);
    lbChosen->setFont(bold);
    lbPrompt = new QLabel(this);
    lbPrompt->setObjectName(QStringLiteral("lbPrompt"));
    fLCEnt = new TfLCEntFrame(this);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnOK->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *head = new QVBoxLayout;
    head->setContentsMargins(8, 6, 8, 4);
    head->addWidget(lbChosen);
    head->addWidget(lbPrompt);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 4, 8, 8);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(head);
    layout->addWidget(fLCEnt, 1);
    layout->addLayout(buttons);

    connect(fLCEnt, &TfLCEntFrame::chosenChanged, this, [this] { updateState(); });
    // An activated object closes the dialog only when OK would accept it.
    connect(fLCEnt, &TfLCEntFrame::objectActivated, this, [this] {
        if (canAccept())
            accept();
    });
}

TLCSelectorUn::~TLCSelectorUn() = default;

void TLCSelectorUn::load(const Value &business, quint16 kinds, bool selectionMode, const Value &functionCode,
                         const TSelectedObj &preselected, const Value &pageValue, const Value &warehouseFilter)
{
    m_kinds = withoutListedRepresentatives(kinds);
    lbPrompt->setText(SelectorPrompt(m_kinds));
    fLCEnt->LoadFrame(business, m_kinds, selectionMode, functionCode, preselected, pageValue, warehouseFilter);
    updateState();
}

quint8 TLCSelectorUn::chosenKind() const
{
    // Representatives are chosen on the counteragent page.
    if (fLCEnt->RepresentativeChosen())
        return LCRepresentative;
    return fLCEnt->SelectedKind();
}

// Requires a kind other than 0 and the business, inside the mask from load, and a current object
// whose id is neither Null nor empty.
bool TLCSelectorUn::canAccept() const
{
    const quint8 kind = chosenKind();
    return kind != 0 && kind != LCBusiness && (m_kinds & lcKindBit(kind)) && !fLCEnt->CurrentObjectId().isNullOrEmpty();
}

void TLCSelectorUn::updateState()
{
    const bool ok = canAccept();
    btnOK->setEnabled(ok);
    QString text = QStringLiteral("Ничего не выбрано");
    // The line names the object only when OK is allowed; otherwise it keeps "Ничего не выбрано".
    if (ok) {
        for (const KindText &k : kKindTexts) {
            if (k.kind == chosenKind())
                text = QString::fromUtf16(k.chosen) + u' ' + fLCEnt->CurrentObjectName();
        }
    }
    lbChosen->setText(text);
}

void TLCSelectorUn::takeSelection(TSelectedObj &sel) const
{
    const TEObj *node = fLCEnt->SelectedNode();
    sel.id = fLCEnt->CurrentObjectId();
    sel.Name = fLCEnt->CurrentObjectName();
    sel.Kind = chosenKind();
    // Takes the business from the selected tree node; -1 there becomes Null. The business name is
    // looked up only for a non-empty business.
    Value business = node ? node->business : Value::null();
    if (business == Value(-1))
        business = Value::null();
    sel.id_business = business;
    sel.BsnName = business.isNullOrEmpty() ? QString() : CurrentSession()->GetBsnName(business);
    if (sel.Kind == LCRepresentative) {
        sel.CAName = fLCEnt->CurrentReprCAName();
        sel.id_CA = fLCEnt->CurrentReprCA();
    }
    // An empty counteragent name, including one never set, is stored as Null.
    if (sel.CAName.toString().isEmpty())
        sel.CAName = Value::null();
}

// OK, the Enter key and activation all pass through here, so the dialog never closes as accepted
// without a valid choice.
void TLCSelectorUn::accept()
{
    if (!canAccept())
        return;
    QDialog::accept();
}

void TLCSelectorUn::showEvent(QShowEvent *event)
{
    if (!m_placed) {
        m_placed = true;
        RestoreFormState(this, FormKey(this));
    }
    QDialog::showEvent(event);
}

// Saving the placement may throw a std::exception; it is swallowed so the dialog still closes with
// its result.
void TLCSelectorUn::done(int result)
{
    try {
        SaveFormState(this, FormKey(this));
    } catch (const std::exception &) {
        // A placement that cannot be kept costs the user nothing but a resize next time.
    }
    QDialog::done(result);
}

// Opens over every business (-13) with no warehouse filter. The record only preselects: it is
// refilled on OK and left untouched on cancel.
bool SelectLCObject(const Value &functionCode, TSelectedObj &sel, const Value &pageValue, bool selectionMode,
                    const Value &unused, quint16 kinds)
{
    Q_UNUSED(unused);
    TLCSelectorUn dialog(input::dialogParent(nullptr));
    dialog.load(Value(-13), kinds, selectionMode, functionCode, sel, pageValue, Value::null());
    if (execDialog(dialog) != QDialog::Accepted)
        return false;
    dialog.takeSelection(sel);
    return true;
}

bool SelectLCObjectInBsn(int business, TSelectedObj &sel, const Value &pageValue, bool selectionMode,
                         int warehouseFilter, quint16 kinds)
{
    // A preselected listed representative becomes a plain one, matching the mask that load builds.
    if (sel.Kind == LCListedRepr)
        sel.Kind = LCRepresentative;
    TLCSelectorUn dialog(input::dialogParent(nullptr));
    dialog.load(Value(business), kinds, selectionMode, Value::null(), sel, pageValue,
                warehouseFilter == -1 ? Value::null() : Value(warehouseFilter));
    if (execDialog(dialog) != QDialog::Accepted)
        return false;
    dialog.takeSelection(sel);
    return true;
}

} // namespace vl
