// The empty operation (kind 0): a described event of a business with its document references,
// without objects, sums or currencies. Read by "dsEmptyOper", saved by LC_OP_EmptyAdd and
// LC_OP_EmptyEdit. It has no kind right of its own: like its visa and its deletion, entering and
// changing it needs the archive's right in its business.
#include "operations.h"

#include "catalogue_common.h"
#include "operations_values.h"

namespace vl::server::operations {

namespace {

using catalogue::field;
using catalogue::optionalId;

constexpr int kTextLength = 1000;

const QList<FieldDesc> &emptyFields()
{
    static const QList<FieldDesc> fields{
        field(u"id_LC_Oper", FieldType::AutoInc, 0, true),
        field(u"OperVid", FieldType::Integer),
        field(u"id_UserCreator", FieldType::Integer),
        field(u"CreatorFIO", FieldType::String, 152, true),
        field(u"DateLocal", FieldType::DateTime),
        field(u"OperTypeIn", FieldType::Boolean),
        field(u"id_DocType", FieldType::Integer),
        field(u"DocTypeName", FieldType::String, 255),
        field(u"Contract", FieldType::String, kTextLength),
        field(u"OpComment", FieldType::String, kTextLength),
        field(u"id_business", FieldType::Integer),
        field(u"BusinessName", FieldType::String, 50),
        field(u"Imp_PayBasic", FieldType::String, kTextLength),
        field(u"AccInv_PayAssignment", FieldType::String, kTextLength),
    };
    return fields;
}

// The record of an empty operation; none for -1 (a new one: the editor inserts its row), an
// unknown number or an operation of another kind.
void openEmpty(Session &s, const NamedValues &params, ProviderOutput &out)
{
    out.begin(emptyFields());
    catalogue::setReturnValue(out);
    const auto id = optionalId(param(params, u"@id_LC_Oper"), QStringLiteral("@id_LC_Oper"));
    if (!id || *id <= 0)
        return;
    const auto head = readHead(s.db(), *id);
    if (!head || head->kind != OperEmpty)
        return;
    requireRead(s, head->kind, head->business);
    out.streamQuery(s.db(),
                    QStringLiteral("SELECT o.id, o.oper_vid, o.user_creator, u.full_name, o.date_local, o.type_in, "
                                   "o.doc_type_id, NULL, o.contract, o.op_comment, o.business_id, b.name, "
                                   "o.imp_pay_basic, o.acc_inv_pay_assignment "
                                   "FROM lc_opers o JOIN businesses b ON b.id = o.business_id "
                                   "LEFT JOIN users u ON u.id = o.user_creator WHERE o.id = ?"),
                    {*id});
}

// The values both calls share, checked: the business (which must exist and where the user holds
// the archive right), the document references and the description, which may not be blank.
struct EmptyInput {
    qint64 business = 0;
    Value docType, contract, comment, payBasic, payAssignment;
};

EmptyInput readEmpty(Session &s, const Value &docType, const Value &contract, const Value &comment,
                     const Value &business, const Value &payBasic, const Value &payAssignment)
{
    EmptyInput in;
    const auto b = optionalId(business, QStringLiteral("Бизнес"));
    if (!b)
        throw MethodFailed(QStringLiteral("Не выбран бизнес"));
    if (s.db().scalar(QStringLiteral("SELECT id FROM businesses WHERE id = ?"), {*b}).isNull())
        throw MethodFailed(QStringLiteral("Бизнес не найден"));
    s.requireRight(RightArchive, *b);
    in.business = *b;
    const auto type = optionalId(docType, QStringLiteral("Тип документа"));
    in.docType = type ? Value(*type) : Value::null();
    in.contract = optionalText(contract, kTextLength, QStringLiteral("Договор"));
    in.comment = optionalText(comment, kTextLength, QStringLiteral("Описание операции"));
    if (in.comment.isNull())
        throw MethodFailed(QStringLiteral("Не введено описание"));
    in.payBasic = optionalText(payBasic, kTextLength, QStringLiteral("Осн. платежа/накладная"));
    in.payAssignment = optionalText(payAssignment, kTextLength, QStringLiteral("Пл. поручение/Счет фактура"));
    return in;
}

// (user, OperTypeIn, id_DocType, Contract, OpComment, business, Imp_PayBasic,
// AccInv_PayAssignment) -> the new number. The creator is the session's user, whatever the
// client sent.
Value addEmpty(Session &s, QList<Value> &a)
{
    const bool typeIn = flag(arg(a, 1), QStringLiteral("Приход/Расход"));
    const EmptyInput in = readEmpty(s, arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6), arg(a, 7));
    return s.db().insertId(
        QStringLiteral("INSERT INTO lc_opers (oper_vid, business_id, date_local, user_creator, type_in, doc_type_id, "
                       "contract, op_comment, imp_pay_basic, acc_inv_pay_assignment) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"),
        {qint64(OperEmpty), in.business, now(), s.userId(), typeIn, in.docType, in.contract, in.comment, in.payBasic,
         in.payAssignment});
}

// (number, user, id_DocType, Contract, OpComment, business, Imp_PayBasic, AccInv_PayAssignment)
// -> 1. Keeps the date, the creator and the direction; an operation with a visa is not changed.
// Moving it to another business needs the archive right in both.
Value editEmpty(Session &s, QList<Value> &a)
{
    const OperHead head = existingOperation(s, arg(a, 0));
    if (head.kind != OperEmpty)
        throw MethodFailed(QStringLiteral("Операция %1 не является пустой операцией").arg(head.id));
    s.requireRight(RightArchive, head.business);
    if (head.visa)
        throw MethodFailed(
            QStringLiteral("Операция %1 завизирована: изменить ее нельзя. Сначала снимите визу.").arg(head.id));
    const EmptyInput in = readEmpty(s, arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6), arg(a, 7));
    s.db().exec(QStringLiteral("UPDATE lc_opers SET business_id = ?, doc_type_id = ?, contract = ?, op_comment = ?, "
                               "imp_pay_basic = ?, acc_inv_pay_assignment = ? WHERE id = ?"),
                {in.business, in.docType, in.contract, in.comment, in.payBasic, in.payAssignment, head.id});
    return 1;
}

} // namespace

void registerEmpty(Registry &r)
{
    r.addProvider({.name = QStringLiteral("dsEmptyOper"), .open = openEmpty});
    r.addMethod({.name = QStringLiteral("LC_OP_EmptyAdd"), .fn = addEmpty, .flags = Writes});
    r.addMethod({.name = QStringLiteral("LC_OP_EmptyEdit"), .fn = editEmpty, .flags = Writes});
}

} // namespace vl::server::operations
