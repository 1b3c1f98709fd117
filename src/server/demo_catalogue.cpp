/*
 * Fills a database with demo reference data for every business found in the businesses table.
 * Measures are shared, so they are inserted once before the per-business loop. For each business,
 * demoObjects builds the warehouse, manufacture, account, representative and counteragent groups
 * with their rows, and demoGoods builds a three-level goods category tree with goods, bar codes, a
 * second measure and warehouse stock. Order matters: demoObjects reads back the counteragents it
 * has just inserted, and demoGoods reads the warehouses that demoObjects created. Values are
 * varied by counters rather than randomness, so repeated runs give the same rows;
 * generateGoodsBench instead draws from a seeded generator inside one transaction.
 */
#include "demo_catalogue.h"

#include "catalogue_common.h"

#include <QStringList>

#include <random>

namespace vl::server {

namespace {

using catalogue::nameKey;

// A top category's name plus its middle categories; each middle category lists pairs of a leaf
// category name and the word its goods' names start with.
struct CategorySeed {
    const char16_t *name;
    QList<std::pair<const char16_t *, QList<std::pair<const char16_t *, const char16_t *>>>> children;
};

// Top category -> middle categories -> leaf categories with the word their goods are named by.
const QList<CategorySeed> &categorySeeds()
{
    // A function-local static, built on the first call and then shared. Every top holds three
    // middle categories, and every middle category holds three leaves, which gives 36 leaves in
    // all.
    static const QList<CategorySeed> seeds = {
        {u"Строительные материалы",
         {{u"Крепеж", {{u"Саморезы", u"Саморез"}, {u"Дюбели", u"Дюбель"}, {u"Анкеры", u"Анкер"}}},
          {u"Сухие смеси",
           {{u"Штукатурки", u"Штукатурка"}, {u"Шпатлевки", u"Шпатлевка"}, {u"Клей плиточный", u"Клей для плитки"}}},
          {u"Листовые материалы", {{u"Гипсокартон", u"Лист ГКЛ"}, {u"Фанера", u"Фанера"}, {u"ОСП", u"Плита ОСП"}}}}},
        {u"Электротовары",
         {{u"Кабель и провод",
           {{u"Кабель силовой", u"Кабель ВВГ"},
            {u"Провод монтажный", u"Провод ПуГВ"},
            {u"Кабель связи", u"Кабель UTP"}}},
          {u"Освещение",
           {{u"Лампы светодиодные", u"Лампа LED"}, {u"Светильники", u"Светильник"}, {u"Прожекторы", u"Прожектор"}}},
          {u"Электроустановка",
           {{u"Розетки", u"Розетка"}, {u"Выключатели", u"Выключатель"}, {u"Автоматы", u"Автомат"}}}}},
        {u"Инструмент",
         {{u"Ручной инструмент", {{u"Молотки", u"Молоток"}, {u"Отвертки", u"Отвертка"}, {u"Ключи", u"Ключ гаечный"}}},
          {u"Электроинструмент", {{u"Дрели", u"Дрель"}, {u"Шуруповерты", u"Шуруповерт"}, {u"Болгарки", u"УШМ"}}},
          {u"Измерительный инструмент",
           {{u"Рулетки", u"Рулетка"}, {u"Уровни", u"Уровень"}, {u"Угольники", u"Угольник"}}}}},
        {u"Хозяйственные товары",
         {{u"Бытовая химия",
           {{u"Моющие средства", u"Средство моющее"},
            {u"Чистящие средства", u"Средство чистящее"},
            {u"Освежители", u"Освежитель"}}},
          {u"Уборочный инвентарь", {{u"Ведра", u"Ведро"}, {u"Швабры", u"Швабра"}, {u"Щетки", u"Щетка"}}},
          {u"Упаковка", {{u"Пакеты", u"Пакет"}, {u"Скотч", u"Лента клейкая"}, {u"Пленка", u"Пленка"}}}}},
    };
    return seeds;
}

// Suffixes of goods names. demoGoods makes one goods per suffix in every leaf, so 36 leaves × 9
// gives 324 goods per business, and generateGoodsBench picks one at random per goods.
const char16_t *const kModels[] = {u"Эконом", u"Стандарт", u"Профи", u"Мини",  u"Макси",
                                   u"Лайт",   u"Плюс",     u"Про",   u"Ультра"};

// num is read from businesses; its first two characters become part of every bar code of the
// business.
struct Business {
    qint64 id;
    QString num;
};

} // namespace

// Returns the new group's id through RETURNING, so later rows can point to it. name_key is derived
// from name by nameKey, and showInRoot is stored as 0 or 1.
qint64 addGroup(Db &db, int kind, qint64 business, const QString &name, const Value &parent, bool showInRoot)
{
    return db.insertId(
        QStringLiteral("INSERT INTO lc_groups (kind, business_id, parent_id, name, name_key, show_in_root) "
                       "VALUES (?, ?, ?, ?, ?, ?) RETURNING id"),
        {kind, business, parent, name, nameKey(name), showInRoot ? 1 : 0});
}

// The table name is formatted into the SQL text rather than bound, so callers pass one of the
// fixed table names used below.
qint64 addObject(Db &db, const QString &table, qint64 business, const QString &name, const Value &group)
{
    return db.insertId(
        QStringLiteral("INSERT INTO %1 (business_id, name, group_id) VALUES (?, ?, ?) RETURNING id").arg(table),
        {business, name, group});
}

// short_name keeps at most the first 100 characters of name. A null parent makes a top category.
qint64 addCategory(Db &db, qint64 business, const Value &parent, const QString &name, bool disabled)
{
    return db.insertId(
        QStringLiteral("INSERT INTO goods_categories (business_id, parent_id, name, name_key, short_name, disabled) "
                       "VALUES (?, ?, ?, ?, ?, ?) RETURNING id"),
        {business, parent, name, nameKey(name), name.left(100), disabled ? 1 : 0});
}

// The goods row gets the same name_key and 100-character short_name treatment as categories. The
// price is stored as given, and bar codes and stock are added afterwards by the caller.
qint64 addGoods(Db &db, qint64 business, qint64 category, const QString &name, double price, const Value &measure,
                bool disabled, const DateTime &updated)
{
    return db.insertId(
        QStringLiteral("INSERT INTO goods (business_id, category_id, name, name_key, short_name, price, disabled, "
                       "last_updated, measure_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"),
        {business, category, name, nameKey(name), name.left(100), price, disabled ? 1 : 0, updated, measure});
}

namespace {

// Counteragent row; own and disabled are stored as 0 or 1, and a null group leaves the
// counteragent outside every group.
qint64 addCounteragent(Db &db, qint64 business, const QString &name, const Value &group, bool own, bool disabled,
                       const Value &currency)
{
    return db.insertId(
        QStringLiteral("INSERT INTO contr_agents (business_id, name, name_key, group_id, is_own, disabled, "
                       "currency_id) VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING id"),
        {business, name, nameKey(name), group, own ? 1 : 0, disabled ? 1 : 0, currency});
}

struct PersonName {
    const char16_t *last, *first, *middle;
};

// Every bank detail is derived from n, so each legal representative gets distinct numbers. For n =
// 3: bik suffix 10 + 3 = 13, account suffix 1003, okpo 10000000 + 3·7919 = 10023757, inn "77"
// followed by 10314187, kpp "7701" followed by 10004. The bik suffix repeats every 90 values of n.
void addLegalRepresentative(Db &db, const Value &ca, qint64 business, const QString &name, const Value &group,
                            const Value &currency, int n)
{
    db.exec(QStringLiteral(
                "INSERT INTO representatives (ca_id, business_id, is_jur, name, currency_id, group_id, bik, bank, "
                "acc_name, cor_acc_name, okpo, inn, kpp) VALUES (?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {ca, business, name, currency, group, QStringLiteral("0445250%1").arg(10 + n % 90),
             QStringLiteral("ПАО «Северный банк»"), QStringLiteral("4070281000000000%1").arg(1000 + n),
             QStringLiteral("30101810400000000225"), QStringLiteral("%1").arg(10000000 + n * 7919),
             QStringLiteral("77%1").arg(10000000 + n * 104729), QStringLiteral("7701%1").arg(10001 + n)});
}

// A natural person: the three name parts go into separate columns, and is_jur is 0. A null ca
// makes a representative with no counteragent.
void addNaturalRepresentative(Db &db, const Value &ca, qint64 business, const PersonName &p, const Value &group,
                              const Value &currency, bool disabled)
{
    db.exec(
        QStringLiteral("INSERT INTO representatives (ca_id, business_id, is_jur, last_name, first_name, middle_name, "
                       "currency_id, group_id, disabled) VALUES (?, ?, 0, ?, ?, ?, ?, ?, ?)"),
        {ca, business, QString::fromUtf16(p.last), QString::fromUtf16(p.first), QString::fromUtf16(p.middle), currency,
         group, disabled ? 1 : 0});
}

// One or two contact persons and up to two comments, varied by n.
void addContactsAndComments(Db &db, qint64 ca, int n, const Value &author)
{
    const char16_t *const persons[] = {u"Александров Павел", u"Белова Ирина",  u"Григорьев Олег",
                                       u"Данилова Анна",     u"Егоров Максим", u"Жукова Татьяна"};
    const char16_t *const posts[] = {u"Директор", u"Менеджер по закупкам", u"Главный бухгалтер", u"Кладовщик"};
    // One contact when n is even and two when it is odd; the second one uses m = n + 3 so its
    // person and post differ.
    const int contacts = 1 + n % 2;
    for (int k = 0; k < contacts; ++k) {
        const int m = n + k * 3;
        // The phone is null when m % 5 == 4 and the email is null when m % 3 == 0. For n = 4 there
        // is one contact with m = 4: it has no phone, but it has an email.
        db.exec(
            QStringLiteral("INSERT INTO ca_contacts (ca_id, fio, post, phone, email) VALUES (?, ?, ?, ?, ?)"),
            {ca, QString::fromUtf16(persons[m % 6]), QString::fromUtf16(posts[m % 4]),
             m % 5 == 4
                 ? Value::null()
                 : Value(
                     QStringLiteral("+7 (495) %1-%2-%3").arg(200 + m % 700).arg(10 + m % 89).arg(10 + (m * 7) % 89)),
             m % 3 == 0 ? Value::null() : Value(QStringLiteral("office%1@example.ru").arg(m))});
    }
    // The first field is comment_type: 1, 0 or -1.
    const std::pair<int, const char16_t *> comments[] = {
        {1, u"Надежный партнер, платит в срок."},
        {0, u"Предпочитает доставку по вторникам и четвергам."},
        {-1, u"Были задержки оплаты, отгружать только по предоплате."},
        {1, u"Предоставляет отсрочку платежа до 30 дней."},
    };
    // n % 3 gives zero, one or two comments, taken in turn from the list starting at n % 4. The
    // day 1 + n % 28 is valid in every month, and the minute grows by 5 per comment.
    for (int k = 0; k < n % 3; ++k) {
        const auto &[type, text] = comments[(n + k) % 4];
        db.exec(
            QStringLiteral("INSERT INTO ca_comments (ca_id, comment, comment_type, date_create, user_id) "
                           "VALUES (?, ?, ?, ?, ?)"),
            {ca, QString::fromUtf16(text), type, DateTime::fromParts(2026, 1 + n % 12, 1 + n % 28, 10, k * 5), author});
    }
}

// Groups, objects, counteragents and representatives of one business. Returns the groups the
// restricted user gets when this is his business.
QList<qint64> demoObjects(Db &db, const Business &b, int index, const Value &currency)
{
    using namespace catalogue;
    // Main warehouses, bank accounts and buyers are the groups flagged to show in the root; the
    // others use the default arguments.
    const qint64 whMain = addGroup(db, Warehouses, b.id, QStringLiteral("Основные склады"), Value::null(), true);
    const qint64 whRemote = addGroup(db, Warehouses, b.id, QStringLiteral("Удаленные склады"));
    addObject(db, QStringLiteral("warehouses"), b.id, QStringLiteral("Центральный склад"), whMain);
    addObject(db, QStringLiteral("warehouses"), b.id, QStringLiteral("Склад готовой продукции"), whMain);
    // Index 0 gets one remote warehouse name, and every other business gets the second one.
    addObject(db, QStringLiteral("warehouses"), b.id,
              index == 0 ? QStringLiteral("Склад в Твери") : QStringLiteral("Склад в Казани"), whRemote);

    const qint64 shops = addGroup(db, Manufactures, b.id, QStringLiteral("Цеха"));
    addGroup(db, Manufactures, b.id, QStringLiteral("Участки"));
    addObject(db, QStringLiteral("manufactures"), b.id, QStringLiteral("Сборочный цех"), shops);

    const qint64 banks = addGroup(db, Accounts, b.id, QStringLiteral("Банковские счета"), Value::null(), true);
    const qint64 rub = addGroup(db, Accounts, b.id, QStringLiteral("Рублевые счета"), banks);
    addGroup(db, Accounts, b.id, QStringLiteral("Валютные счета"), banks);
    const qint64 cash = addGroup(db, Accounts, b.id, QStringLiteral("Кассы"));
    addObject(db, QStringLiteral("accounts"), b.id, QStringLiteral("Р/с в ПАО «Северный банк»"), rub);
    addObject(db, QStringLiteral("accounts"), b.id, QStringLiteral("Касса офиса"), cash);

    const qint64 reprJur = addGroup(db, Representatives, b.id, QStringLiteral("Юридические лица"));
    const qint64 reprNat = addGroup(db, Representatives, b.id, QStringLiteral("Физические лица"));

    const qint64 suppliers = addGroup(db, Counteragents, b.id, QStringLiteral("Поставщики"));
    const qint64 buyers = addGroup(db, Counteragents, b.id, QStringLiteral("Покупатели"), Value::null(), true);
    const qint64 others = addGroup(db, Counteragents, b.id, QStringLiteral("Прочие"));

    // group 0 stands for "no group" and becomes a null Value in the loop below.
    struct CaSeed {
        const char16_t *name;
        qint64 group; // 0: no group
        bool own, disabled;
    };
    // Business 0 gets the first list of eight, and every later business gets the second list.
    const QList<CaSeed> cas = index == 0 ? QList<CaSeed>{{u"ООО «Стройснаб»", suppliers, false, false},
                                                         {u"АО «Электромонтаж»", suppliers, false, false},
                                                         {u"ООО «Металлург-Трейд»", suppliers, false, true},
                                                         {u"ООО «Торговый дом Волга»", buyers, false, false},
                                                         {u"ИП Кузнецов А. В.", buyers, false, false},
                                                         {u"ООО «Ремонт и отделка»", buyers, false, false},
                                                         {u"ООО «Вектор-Логистик»", others, true, false},
                                                         {u"ООО «Новые технологии»", 0, false, false}}
                                         : QList<CaSeed>{{u"ООО «Уралкабель»", suppliers, false, false},
                                                         {u"ЗАО «Инструмент-Сервис»", suppliers, false, false},
                                                         {u"ООО «Казанская упаковка»", suppliers, false, false},
                                                         {u"ООО «Дом и сад»", buyers, false, false},
                                                         {u"ИП Смирнова Е. Н.", buyers, false, true},
                                                         {u"ООО «СтройМаркет»", buyers, false, false},
                                                         {u"ООО «Меридиан-Сервис»", others, true, false},
                                                         {u"АО «Приволжская сеть»", 0, false, false}};
    const PersonName people[] = {
        {u"Иванов", u"Сергей", u"Петрович"},    {u"Петрова", u"Ольга", u"Викторовна"},
        {u"Сидоров", u"Андрей", u"Николаевич"}, {u"Кузнецова", u"Марина", u"Алексеевна"},
        {u"Волков", u"Игорь", u"Дмитриевич"},   {u"Морозова", u"Елена", u"Игоревна"},
    };
    // n starts at index·100 and is incremented before each legal representative, so the first
    // business numbers them from 1.
    int n = index * 100;
    for (int i = 0; i < cas.size(); ++i) {
        const CaSeed &c = cas[i];
        const QString name = QString::fromUtf16(c.name);
        const Value group = c.group ? Value(c.group) : Value::null();
        const qint64 ca = addCounteragent(db, b.id, name, group, c.own, c.disabled, currency);
        addLegalRepresentative(db, ca, b.id, name, reprJur, currency, ++n);
        // Counteragents at even positions also get a natural representative; the one at i == 4 is
        // disabled.
        if (i % 2 == 0)
            addNaturalRepresentative(db, ca, b.id, people[i % 6], reprNat, currency, i == 4);
    }
    // Contacts and comments of the named counteragents, and a larger crowd in two groups of
    // their own, so that every list of the demo has rows to scroll, sort and filter.
    const Value author = db.scalar(QStringLiteral("SELECT MIN(id) FROM users"));
    // At this point the business has only the eight named counteragents, so this list holds
    // exactly their ids in insertion order.
    auto rows = db.query(QStringLiteral("SELECT id FROM contr_agents WHERE business_id = ? ORDER BY id"), {b.id});
    QList<qint64> named;
    while (rows->next())
        named << rows->int64(0);
    // Destroying the Rows releases its statement before the inserts below reuse the connection.
    rows.reset();
    // Named counteragents use n = index·1000 + i, and the crowd uses index·1000 + 100 + i, so
    // their contact patterns do not overlap within a business.
    for (int i = 0; i < named.size(); ++i)
        addContactsAndComments(db, named[i], index * 1000 + i, author);
    const qint64 dealers = addGroup(db, Counteragents, b.id, QStringLiteral("Оптовые клиенты"));
    const qint64 services = addGroup(db, Counteragents, b.id, QStringLiteral("Транспорт и услуги"));
    const char16_t *const forms[] = {u"ООО", u"АО", u"ЗАО", u"ИП"};
    const char16_t *const stems[] = {u"Альфа",  u"Балтика",  u"Восток", u"Гранит",     u"Дельта", u"Енисей", u"Заря",
                                     u"Исток",  u"Кристалл", u"Лидер",  u"Магистраль", u"Нева",   u"Орион",  u"Полюс",
                                     u"Радуга", u"Сатурн",   u"Таймыр", u"Урал",       u"Феникс", u"Ясень"};
    const char16_t *const trades[] = {u"Строй", u"Снаб", u"Торг", u"Транс", u"Сервис", u"Комплект", u"Маркет"};
    // Each name combines a legal form (i % 4), a stem (i % 20), a lowercased trade ((i / 20) % 7)
    // and a number. For i = 21 in business 0, it uses forms[1], stems[1], trades[1] and the number
    // 121.
    for (int i = 0; i < 140; ++i) {
        const QString name = QStringLiteral("%1 «%2%3-%4»")
                                 .arg(QString::fromUtf16(forms[i % 4]), QString::fromUtf16(stems[i % 20]),
                                      QString::fromUtf16(trades[(i / 20) % 7]).toLower())
                                 .arg(index == 0 ? 100 + i : 500 + i);
        // Every third counteragent (i % 3 == 2) goes to services and the rest go to dealers. i %
        // 17 == 16 disables eight of them (16, 33, …, 135).
        const qint64 group = i % 3 == 2 ? services : dealers;
        const qint64 ca = addCounteragent(db, b.id, name, group, false, i % 17 == 16, currency);
        addLegalRepresentative(db, ca, b.id, name, reprJur, currency, ++n);
        // Natural representatives are added for i % 4 == 1, which is 35 of the 140.
        if (i % 4 == 1)
            addNaturalRepresentative(db, ca, b.id, people[i % 6], reprNat, currency, false);
        addContactsAndComments(db, ca, index * 1000 + 100 + i, author);
    }

    // Representatives without a counteragent ("Контрагент не определен").
    addNaturalRepresentative(db, Value::null(), b.id, {u"Орлов", u"Дмитрий", u"Петрович"}, Value::null(), currency,
                             false);
    // Null counteragent and null group, like the natural one just above.
    addLegalRepresentative(db, Value::null(), b.id, QStringLiteral("Филиал «Запад»"), Value::null(), currency, ++n);

    // Bank accounts and buyers: demoCatalogue grants these to the restricted user when this is
    // business 0.
    return {banks, buyers};
}

// Returns the ids in array order. demoGoods relies on positions 0 (piece), 1 (kilogram), 2 (metre)
// and 5 (box).
QList<qint64> demoMeasures(Db &db)
{
    const std::pair<const char16_t *, const char16_t *> measures[] = {
        {u"Штука", u"шт"},    {u"Килограмм", u"кг"}, {u"Метр", u"м"},    {u"Литр", u"л"},
        {u"Упаковка", u"уп"}, {u"Коробка", u"кор"},  {u"Лист", u"лист"}, {u"Метр квадратный", u"м2"},
    };
    QList<qint64> ids;
    for (const auto &[name, shortName] : measures)
        ids << db.insertId(QStringLiteral("INSERT INTO measures (name, short_name) VALUES (?, ?) RETURNING id"),
                           {QString::fromUtf16(name), QString::fromUtf16(shortName)});
    return ids;
}

void demoGoods(Db &db, const Business &b, int index, const QList<qint64> &measures, const Value &currency)
{
    // Warehouse ids of this business in ascending order. Stock goes to the first one and sometimes
    // to the second; with no warehouses, no stock is written.
    const QList<qint64> warehouses = [&] {
        QList<qint64> ids;
        auto rows = db.query(QStringLiteral("SELECT id FROM warehouses WHERE business_id = ? ORDER BY id"), {b.id});
        while (rows->next())
            ids << rows->int64(0);
        return ids;
    }();
    const qint64 piece = measures[0], box = measures[5];
    const DateTime updated = DateTime::fromParts(2026, 2, 1, 9, 30);
    // seq counts goods across the whole tree and restarts at 0 for each business, so every
    // business repeats the same pattern of prices, measures and flags.
    int seq = 0;
    // Position of the current top category, compared with the seed count to find the last one.
    int top = 0;
    for (const CategorySeed &t : categorySeeds()) {
        // The last top category of the second business is switched off, to show a grey node.
        const qint64 topId = addCategory(db, b.id, Value::null(), QString::fromUtf16(t.name),
                                         index == 1 && top == categorySeeds().size() - 1);
        ++top;
        for (const auto &[midName, leaves] : t.children) {
            const qint64 midId = addCategory(db, b.id, topId, QString::fromUtf16(midName));
            for (const auto &[leafName, word] : leaves) {
                const qint64 leafId = addCategory(db, b.id, midId, QString::fromUtf16(leafName));
                for (const char16_t *model : kModels) {
                    ++seq;
                    const QString name = QString::fromUtf16(word) + u' ' + QString::fromUtf16(model);
                    // The price ranges from 10 to 2500 in steps of 10, plus 0, 0.25, 0.5 or 0.75.
                    // For seq = 5: (5·37) % 250 = 185, giving 10·186 = 1860, plus 1·0.25 =
                    // 1860.25.
                    const double price = 10.0 * (1 + (seq * 37) % 250) + (seq % 4) * 0.25;
                    // Kilograms when seq % 7 == 0, otherwise metres when seq % 11 == 0, otherwise
                    // pieces; seq = 77 gets kilograms because 7 is tested first.
                    const Value measure = measures[seq % 7 == 0 ? 1 : seq % 11 == 0 ? 2 : 0];
                    // Every 29th goods is disabled.
                    const qint64 goods = addGoods(db, b.id, leafId, name, price, measure, seq % 29 == 0, updated);
                    // Codes end with the goods id in five digits, as the finder expects of long codes.
                    if (seq % 3 != 0)
                        db.exec(QStringLiteral("UPDATE goods SET bar_code = ? WHERE id = ?"),
                                {QStringLiteral("2%1%2")
                                     .arg(b.num.left(2).rightJustified(2, u'0'))
                                     .arg(goods, 10, 10, QChar(u'0')),
                                 goods});
                    // Every fourth goods sold by the piece also gets the box measure, with a
                    // factor of 12.
                    if (measure == Value(piece) && seq % 4 == 0)
                        db.exec(
                            QStringLiteral("INSERT INTO goods_measures (goods_id, measure_id, koef) VALUES (?, ?, 12)"),
                            {goods, box});
                    // Every fifth goods has no stock. Amount is 5 + (seq·13) % 120, so between 5
                    // and 124. For seq = 14 that is 67, and since 14 % 7 == 0 it also gets
                    // reserved 6 and reserved_left 4. The sums are the quantity times the price.
                    if (seq % 5 != 0 && !warehouses.isEmpty()) {
                        const double amount = 5 + (seq * 13) % 120;
                        const double reserved = seq % 7 == 0 ? 6 : 0;
                        const double left = seq % 7 == 0 ? 4 : 0;
                        db.exec(QStringLiteral(
                                    "INSERT INTO ware_stock (warehouse_id, goods_id, amount, total_sum, reserved, "
                                    "reserved_left, reserved_left_sum, price, currency_id) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                                {warehouses[0], goods, amount, amount * price, reserved, left, left * price, price,
                                 currency});
                        // Even seq also puts half the amount in the second warehouse, when there
                        // is one; for seq = 14 that is 33.5.
                        if (seq % 2 == 0 && warehouses.size() > 1)
                            db.exec(QStringLiteral(
                                        "INSERT INTO ware_stock (warehouse_id, goods_id, amount, total_sum, price, "
                                        "currency_id) VALUES (?, ?, ?, ?, ?, ?)"),
                                    {warehouses[1], goods, amount / 2, amount / 2 * price, price, currency});
                    }
                }
            }
        }
    }
}

} // namespace

// Business rows are read in their own block so the statement is released before the inserts.
// Measures come first because they are shared, then objects and goods follow for each business in
// id order.
void demoCatalogue(Db &db)
{
    QList<Business> businesses;
    {
        auto rows = db.query(QStringLiteral("SELECT id, num FROM businesses ORDER BY id"));
        while (rows->next())
            businesses.append({rows->int64(0), rows->text(1)});
    }
    // The lowest base currency; with none, the NULL result is passed on to every row that takes a
    // currency.
    const Value currency = db.scalar(QStringLiteral("SELECT MIN(id) FROM currencies WHERE is_base = 1"));
    const QList<qint64> measures = demoMeasures(db);
    QList<qint64> firstBusinessGroups;
    for (int i = 0; i < businesses.size(); ++i) {
        const QList<qint64> given = demoObjects(db, businesses[i], i, currency);
        if (i == 0)
            firstBusinessGroups = given;
        demoGoods(db, businesses[i], i, measures, currency);
    }
    // The restricted user works in the first business, with its bank accounts and its buyers.
    const Value restricted = db.scalar(QStringLiteral("SELECT id FROM users WHERE login_key = ? AND is_ppp <> 0"),
                                       {QStringLiteral("restricted")});
    if (!restricted.isNull())
        for (qint64 g : std::as_const(firstBusinessGroups))
            db.exec(QStringLiteral("INSERT INTO user_groups (user_id, group_id) VALUES (?, ?)"), {restricted, g});
}

// Runs everything in one transaction through inTransaction and returns what it created.
GoodsBench generateGoodsBench(Db &db, qint64 business, int categories, int goods, unsigned seed)
{
    return inTransaction(db, [&] {
        std::mt19937 rng(seed);
        const Value measure = db.scalar(QStringLiteral("SELECT MIN(id) FROM measures"));
        const DateTime updated = DateTime::fromParts(2026, 1, 15);
        GoodsBench result;
        result.business = business;
        QList<qint64> ids;
        // Up to ten categories are roots. Each later category i hangs under ids[(i − roots) / 8],
        // so earlier categories take eight children each in turn. With 30 categories, i = 10–17 go
        // under the first, 18–25 under the second and 26–29 under the third.
        const int roots = std::min(categories, 10);
        for (int i = 0; i < categories; ++i) {
            const Value parent = i < roots ? Value::null() : Value(ids[(i - roots) / 8]);
            // Each category is disabled when its draw satisfies rng() % 50 == 0.
            ids << addCategory(db, business, parent, QStringLiteral("Категория %1").arg(i + 1, 4, 10, QChar(u'0')),
                               rng() % 50 == 0);
        }
        // An extra root holds all the generated goods, which is why the category count is one more
        // than requested.
        result.bigCategory = addCategory(db, business, Value::null(), QStringLiteral("Большой список товаров"));
        result.categories = categories + 1;
        // Names are numbered with five zero-padded digits and take a random model suffix. The
        // price is rng() % 100000 / 100, so from 0.00 to 999.99, and rng() % 40 == 0 disables the
        // goods.
        for (int i = 0; i < goods; ++i) {
            const QString name = QStringLiteral("Товар %1 %2")
                                     .arg(i + 1, 5, 10, QChar(u'0'))
                                     .arg(QString::fromUtf16(kModels[rng() % std::size(kModels)]));
            addGoods(db, business, result.bigCategory, name, double(rng() % 100000) / 100.0, measure, rng() % 40 == 0,
                     updated);
        }
        result.goods = goods;
        return result;
    });
}

} // namespace vl::server
