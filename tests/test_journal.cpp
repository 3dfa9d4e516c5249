#include "journal/journal.h"
#include "opened_journal.h"
#include "quoting/quote.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

// The journal in an SQLite file: what is saved reads back to the last bit,
// a second run finds it, and every failure is a named error with the
// driver's words, never a silent loss.
namespace {

using namespace varnel;

std::string fresh(const char *name) {
    const std::string path = ::testing::TempDir() + "/journal_" + name + ".db";
    std::filesystem::remove(path);
    return path;
}

using varnel::testing::opened;

Sensitivities example() {
    Sensitivities s;
    s.screws = {{Screw::Resonator, 3, 0}, {Screw::Coupling, 3, 4}, {Screw::Input, 0, 0}};
    s.columns = {{0.1, -1.9173412345678901, 1.0 / 3}, {-0.25, 0.0125, 1e-300}, {0, 0, -0.5}};
    s.learnedTurns = {0.0625, 0.3125, 1};
    return s;
}

// The header's worked example, and a second run of the program.
TEST(Journal, SavedReadsBackAndOutlivesTheRun) {
    const std::string path = fresh("example");
    const std::string design = "order=5 bw=10 ripple=0.01 f0=1000 zeros= topology=inline";
    {
        const auto journal = opened(path);
        ASSERT_TRUE(journal);
        ASSERT_TRUE(
            std::holds_alternative<std::monostate>(journal->saveSensitivities(design, example())));
        const auto loaded = journal->loadSensitivities(design);
        ASSERT_TRUE(std::holds_alternative<Sensitivities>(loaded));
        const Sensitivities &s = std::get<Sensitivities>(loaded);
        // Read in the order of the screws' names: K34, QIN, R3.
        ASSERT_EQ(s.screws.size(), 3u);
        EXPECT_EQ(screwName(s.screws[2]), "R3");
        EXPECT_EQ(s.columns[2], example().columns[0]) << "to the last bit";
        EXPECT_EQ(s.columns[0], example().columns[1]);
        EXPECT_EQ(s.learnedTurns[0], 0.3125);
        const auto other = journal->loadSensitivities("order=6");
        EXPECT_TRUE(std::get<Sensitivities>(other).screws.empty()) << "another design's: none";
    }
    Sensitivities updated = example();
    updated.columns[0][0] = -2;
    {
        const auto again = opened(path);
        ASSERT_TRUE(again);
        EXPECT_EQ(std::get<Sensitivities>(again->loadSensitivities(design)).screws.size(), 3u);
        ASSERT_TRUE(
            std::holds_alternative<std::monostate>(again->saveSensitivities(design, updated)));
    }
    const auto third = opened(path);
    ASSERT_TRUE(third);
    const auto s = std::get<Sensitivities>(third->loadSensitivities(design));
    ASSERT_EQ(s.screws.size(), 3u) << "a screw learned again replaces its row";
    EXPECT_EQ(s.columns[2][0], -2);
}

struct RefusedRow {
    const char *name;
    std::string where;
    JournalError::Kind kind;
    const char *words; // in the message
};

TEST(Journal, FailuresAreNamed) {
    const std::string text = fresh("not_a_database");
    std::ofstream(text) << "f_mhz,s11\n1000,0.5\n";
    const std::string newer = fresh("newer_schema");
    {
        const auto journal = opened(newer);
        ASSERT_TRUE(journal);
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "edit");
        db.setDatabaseName(QString::fromStdString(newer));
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec(QStringLiteral("UPDATE meta SET value = '3' WHERE key = 'schema'"));
        db.close();
    }
    QSqlDatabase::removeDatabase("edit");
    const RefusedRow rows[] = {
        {"folder_missing", ::testing::TempDir() + "/no/such/folder/j.db", JournalError::Open,
         "unable to open database file"},
        {"not_a_database", text, JournalError::Schema, "file is not a database"},
        {"newer_schema", newer, JournalError::Schema, "its schema is 3, this program's 2"},
        {"shop_address_without_database", "postgresql://tuner@localhost", JournalError::Open, ""},
    };
    for (const RefusedRow &row : rows) {
        auto made = Journal::open(row.where);
        ASSERT_TRUE(std::holds_alternative<JournalError>(made)) << row.name;
        const JournalError &e = std::get<JournalError>(made);
        EXPECT_EQ(e.kind, row.kind) << row.name << ": " << journalErrorText(e);
        EXPECT_NE(journalErrorText(e).find(row.words), std::string::npos)
            << row.name << ": " << journalErrorText(e);
        EXPECT_EQ(journalErrorText(e).rfind("journal " + quotedName(row.where) + ": ", 0), 0u)
            << journalErrorText(e);
    }
}

// A journal written by schema 1 (made here as that schema's statements
// stand in the header) is brought to schema 2 when opened: its screws
// kept, records then written to it.
TEST(Journal, ASchemaOneJournalIsBroughtToSchemaTwo) {
    const std::string old = fresh("schema_one");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "old");
        db.setDatabaseName(QString::fromStdString(old));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const char *statement :
             {"CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
              "INSERT INTO meta VALUES ('schema', '1')",
              "CREATE TABLE designs (design TEXT PRIMARY KEY)", "INSERT INTO designs VALUES ('d')",
              "CREATE TABLE screws (design TEXT NOT NULL REFERENCES designs(design), screw TEXT "
              "NOT NULL, effects TEXT NOT NULL, learned_turns DOUBLE PRECISION NOT NULL, PRIMARY "
              "KEY (design, screw))",
              "INSERT INTO screws VALUES ('d', 'K23', '0.5,-0.25', 0.0625)"})
            ASSERT_TRUE(q.exec(QString::fromLatin1(statement))) << statement;
        db.close();
    }
    QSqlDatabase::removeDatabase("old");
    auto journal = opened(old);
    ASSERT_TRUE(journal);
    const auto s = std::get<Sensitivities>(journal->loadSensitivities("d"));
    ASSERT_EQ(s.screws.size(), 1u);
    EXPECT_EQ(screwName(s.screws[0]), "K23");
    EXPECT_EQ(s.columns[0], (std::vector<double>{0.5, -0.25}));
    JournalRecord r;
    r.time = "2026-12-10T01:05:03Z";
    r.unit = "SN-1";
    r.design = "d";
    r.kind = "diagnose";
    r.source = "a.s2p";
    r.verdict = "fail";
    r.elements = "{}";
    r.plan = "[]";
    EXPECT_TRUE(std::holds_alternative<std::monostate>(journal->add(r)));
    const auto records = std::get<std::vector<JournalRecord>>(journal->records("SN-1"));
    ASSERT_EQ(records.size(), 1u);
    journal.reset();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "check");
    db.setDatabaseName(QString::fromStdString(old));
    ASSERT_TRUE(db.open());
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT value FROM meta WHERE key = 'schema'")) && q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("2"));
}

// Records come back as written, oldest first, a unit's alone; the units'
// summary counts them and names the last verdict.
TEST(Journal, RecordsReadBackPerUnit) {
    auto journal = opened(fresh("records"));
    ASSERT_TRUE(journal);
    struct Row {
        const char *unit, *verdict;
        std::optional<double> returnLoss;
        std::optional<std::string> sweep;
    };
    const Row rows[] = {{"SN-2", "fail", 12.5, std::nullopt},
                        {"SN-1", "too_far", std::nullopt, std::nullopt},
                        {"SN-2", "pass", 21.25, std::string("# MHZ S RI R 50\n1000 0 0\n")},
                        {"", "fail", 3, std::nullopt}};
    int second = 0;
    for (const Row &row : rows) {
        JournalRecord r;
        r.time = "2026-12-10T01:05:0" + std::to_string(second++) + "Z";
        r.unit = row.unit;
        r.design = "order=5";
        r.kind = "diagnose";
        r.source = "scpi://bench-vna";
        r.verdict = row.verdict;
        r.returnLossDb = row.returnLoss;
        r.elements = R"({"resonators":[]})";
        r.plan = R"([{"screw":"R3","turns":0.25}])";
        r.sweep = row.sweep;
        ASSERT_TRUE(std::holds_alternative<std::monostate>(journal->add(r)));
    }
    const auto sn2 = std::get<std::vector<JournalRecord>>(journal->records("SN-2"));
    ASSERT_EQ(sn2.size(), 2u);
    EXPECT_LT(sn2[0].id, sn2[1].id);
    EXPECT_EQ(sn2[0].verdict, "fail");
    EXPECT_EQ(sn2[0].returnLossDb, 12.5);
    EXPECT_FALSE(sn2[0].sweep);
    EXPECT_EQ(sn2[1].time, "2026-12-10T01:05:02Z");
    EXPECT_EQ(sn2[1].sweep, rows[2].sweep);
    EXPECT_EQ(sn2[1].plan, R"([{"screw":"R3","turns":0.25}])");
    const auto sn1 = std::get<std::vector<JournalRecord>>(journal->records("SN-1"));
    ASSERT_EQ(sn1.size(), 1u);
    EXPECT_FALSE(sn1[0].returnLossDb);
    const auto units = std::get<std::vector<UnitSummary>>(journal->units());
    ASSERT_EQ(units.size(), 2u) << "a record of no unit is no unit";
    EXPECT_EQ(units[0].unit, "SN-1");
    EXPECT_EQ(units[1].unit, "SN-2");
    EXPECT_EQ(units[1].records, 2);
    EXPECT_EQ(units[1].firstTime, "2026-12-10T01:05:00Z");
    EXPECT_EQ(units[1].lastTime, "2026-12-10T01:05:02Z");
    EXPECT_EQ(units[1].lastVerdict, "pass");
}

// A shop's password never reaches a message or a report.
TEST(Journal, ShownWithoutItsPassword) {
    const std::pair<const char *, const char *> rows[] = {
        {"postgresql://tuner:s3cret@shop/journal", "postgresql://tuner:***@shop/journal"},
        {"postgresql://tuner@shop:5433/journal", "postgresql://tuner@shop:5433/journal"},
        {"postgresql://tuner:p@ss@shop/j", "postgresql://tuner:***@shop/j"},
        {"bench.db", "bench.db"},
        {"weird:name@x.db", "weird:name@x.db"},
    };
    for (const auto &[where, shown] : rows)
        EXPECT_EQ(shownJournal(where), shown) << where;
    const JournalError e{JournalError::Open, "postgresql://tuner:s3cret@shop/journal", "gone"};
    EXPECT_EQ(journalErrorText(e).find("s3cret"), std::string::npos) << journalErrorText(e);
}

} // namespace
