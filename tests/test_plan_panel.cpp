// The tuning plan in the window: the journal chosen, the unit's serial among
// the inputs, the plan of turns of the learned screws for the diagnosis on
// screen, each re-saved sweep recorded with its plan and the screws refined
// from the last one, the unit's progress, a journal that cannot be used,
// and learning the screws from the sweep before and after a quarter turn.
// Sweeps are made by the tests' generator, apart from the fit.
#include "filter_generator.h"
#include "journal/bench_journal.h"
#include "tune_window_fixture.h"
#include "tuning_window/learn_screws_dialog.h"
#include "tuning_window/plan_panel.h"
#include "wait_for.h"

#include <QPushButton>
#include <QSettings>

using namespace varnel;
using namespace varnel::testing_window;

namespace {

class PlanPanelTest : public TuneWindowTest {
  protected:
    void SetUp() override {
        TuneWindowTest::SetUp();
        field<QComboBox>("mode")->setCurrentIndex(1);
        window->session().setSettleInterval(50);
        journalPath = temp.filePath(QStringLiteral("bench.db"));
    }
    void TearDown() override { QSettings().remove(QStringLiteral("journal")); }

    PlanPanel *panel() { return window->findChild<PlanPanel *>(QStringLiteral("planPanel")); }
    TuningJournal &journal() { return window->journal(); }
    // The order-5 filter of the fixture's inputs with its resonators
    // `offsets` MHz off, written to `name` (again, when it is shown).
    QString sweep(const char *name, std::vector<double> offsets) {
        varnel::testing::Filter f;
        f.offsetMHz = std::move(offsets);
        const QString path = temp.filePath(QString::fromLatin1(name));
        std::ofstream(path.toStdString())
            << writeS2p({"a test filter"}, varnel::testing::generateFilter(f, 801, 15, -70, 1));
        return path;
    }
    // Writes the sweep again and waits for its new diagnosis.
    bool resave(const QString &path, std::vector<double> offsets) {
        const quint64 before = window->session().checks();
        const auto shown = window->session().network();
        sweep(QFileInfo(path).fileName().toLatin1().constData(), std::move(offsets));
        return waitFor([&] {
            return window->session().network() != shown && window->session().checks() > before &&
                   window->session().reportCurrent() && !window->session().checking();
        });
    }
    // Each resonator screw learned as -2 MHz a clockwise turn on its own
    // resonator alone.
    void learnResonators() {
        auto opened = Journal::open(journalPath.toStdString());
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Journal>>(opened));
        Sensitivities s;
        for (int i = 1; i <= 5; ++i) {
            s.screws.push_back({Screw::Resonator, i, 0});
            std::vector<double> column(11, 0.0);
            column[static_cast<std::size_t>(i - 1)] = -2;
            s.columns.push_back(column);
            s.learnedTurns.push_back(0.0625);
        }
        auto &j = *std::get<std::unique_ptr<Journal>>(opened);
        ASSERT_TRUE(std::holds_alternative<std::monostate>(
            j.saveSensitivities(designKey(*window->session().inputs()), s)));
    }
    std::vector<JournalRecord> recordsOf(const char *unit) {
        auto opened = Journal::open(journalPath.toStdString());
        auto records = std::get<std::unique_ptr<Journal>>(opened)->records(unit);
        return std::get<std::vector<JournalRecord>>(records);
    }
    std::optional<Sensitivities> kept() {
        auto opened = Journal::open(journalPath.toStdString());
        auto s = std::get<std::unique_ptr<Journal>>(opened)->loadSensitivities(
            designKey(*window->session().inputs()));
        return std::get<Sensitivities>(s);
    }

    QString journalPath;
};

// Without a journal the panel says what to do and records nothing.
TEST_F(PlanPanelTest, WithoutAJournalItSaysHowToGetAPlan) {
    ASSERT_TRUE(open(sweep("off.s2p", {0.5, 0, 0, 0, 0})));
    EXPECT_EQ(panel()->message(),
              "Choose a journal to plan the turns of the screws and keep the unit's sweeps.");
    EXPECT_TRUE(panel()->arrows()->turns().empty());
    EXPECT_FALSE(panel()->findChild<QPushButton *>(QStringLiteral("recordSweep"))->isEnabled());
    EXPECT_EQ(label("verdict")->text(), "FAIL");
}

// Resonator 1 at +0.5 MHz with R1 learned as -2 MHz a turn (tolerance 2 %
// of 10 MHz): the plan turns R1 0.5 / (2 x 1.01) = 0.2475 turn clockwise;
// the sweep is recorded under the unit with that plan. Re-saved as the plan
// left it, it is recorded again and R1's column refined from the change.
TEST_F(PlanPanelTest, APlanIsShownRecordedAndRefined) {
    set("unit", "SN-0042");
    ASSERT_TRUE(open(sweep("unit.s2p", {0, 0, 0, 0, 0})));
    learnResonators();
    journal().setWhere(journalPath);
    const QString path = temp.filePath(QStringLiteral("unit.s2p"));
    ASSERT_TRUE(resave(path, {0.5, 0, 0, 0, 0}));
    ASSERT_TRUE(journal().plan());
    EXPECT_TRUE(journal().planCurrent());
    const auto &turns = panel()->arrows()->turns();
    ASSERT_EQ(turns.size(), 1u) << panel()->message().toStdString();
    EXPECT_EQ(screwName(turns[0].screw), "R1");
    EXPECT_NEAR(turns[0].turns, 0.2475, 0.01);
    EXPECT_EQ(panel()->arrows()->amountText(0), "0.25 turn");
    EXPECT_EQ(panel()->arrows()->directionText(0), "clockwise");
    EXPECT_TRUE(panel()->expected().startsWith("Return loss expected after the plan: "))
        << panel()->expected().toStdString();
    EXPECT_EQ(panel()->message(), "Turn the screws as the arrows show, then sweep again.");
    auto records = recordsOf("SN-0042");
    ASSERT_EQ(records.size(), 1u) << "the sweep on screen when the journal was chosen is not kept";
    EXPECT_EQ(records[0].kind, "diagnose");
    EXPECT_EQ(records[0].verdict, "fail");
    EXPECT_EQ(planOfJson(records[0].plan).size(), 1u);
    EXPECT_EQ(QString::fromStdString(records[0].source), path);
    EXPECT_FALSE(panel()->findChild<QPushButton *>(QStringLiteral("recordSweep"))->isEnabled())
        << "recorded once";

    ASSERT_TRUE(resave(path, {0, 0, 0, 0, 0}));
    EXPECT_TRUE(journal().refined());
    EXPECT_TRUE(panel()->expected().contains("refined from the last plan's change"));
    EXPECT_EQ(recordsOf("SN-0042").size(), 2u);
    EXPECT_EQ(journal().records().size(), 2u);
    const auto s = kept();
    ASSERT_TRUE(s);
    EXPECT_NEAR(s->columns[0][0], -2.02, 0.1) << "-0.5 MHz over 0.2475 turn";
    EXPECT_EQ(panel()->message(), "No screw to turn.");
    // The progress: the return loss and 11 elements over the two sweeps.
    const auto series = panel()->progress()->chart()->series();
    ASSERT_EQ(series.size(), 12);
    EXPECT_EQ(static_cast<QLineSeries *>(series[0])->count(), 2);
    const auto shown = recordsOf("SN-0042");
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(static_cast<QLineSeries *>(series[0])->at(i).y(),
                  shown[static_cast<std::size_t>(i)].returnLossDb.value_or(-1));
    // Resonator 1's error in its tolerances (2 % of 10 MHz): 2.5, then 0.
    EXPECT_NEAR(static_cast<QLineSeries *>(series[1])->at(0).y(), 2.5, 0.1);
    EXPECT_NEAR(static_cast<QLineSeries *>(series[1])->at(1).y(), 0, 0.2);
}

// Rows: journals that cannot be used. The verdict on screen stands.
TEST_F(PlanPanelTest, AJournalThatCannotBeUsedIsSaid) {
    const struct {
        const char *name;
        QString where;
        const char *said;
    } rows[] = {
        {"folder absent", temp.filePath(QStringLiteral("absent/bench.db")), "cannot be opened"},
        {"server absent", QStringLiteral("postgresql://tuner:s3cret@127.0.0.1:1/journal"),
         "cannot be opened"},
    };
    ASSERT_TRUE(open(sweep("off.s2p", {0.5, 0, 0, 0, 0})));
    for (const auto &row : rows) {
        journal().setWhere(row.where);
        EXPECT_TRUE(panel()->message().contains(row.said))
            << row.name << ": " << panel()->message().toStdString();
        EXPECT_FALSE(panel()->message().contains("s3cret")) << row.name;
        EXPECT_EQ(label("verdict")->text(), "FAIL") << row.name;
    }
}

// The unit's serial among the inputs: kept by the journal, marked when it
// cannot be used, and recorded under none then.
TEST_F(PlanPanelTest, TheUnitSerialIsAnInput) {
    set("unit", QString(65, QLatin1Char('x')));
    EXPECT_FALSE(journal().unitValid());
    EXPECT_FALSE(label("unitReason")->isHidden());
    set("unit", QStringLiteral("SN-7"));
    EXPECT_TRUE(journal().unitValid());
    EXPECT_TRUE(label("unitReason")->isHidden());
    EXPECT_EQ(QSettings().value(QStringLiteral("journal/unit")).toString(), "SN-7");
}

// Learning: the sweep before, a newer one after a quarter turn with
// resonator 1 0.5 MHz lower -> R1 learned as -2 MHz a clockwise turn; the
// next step asks to turn it back, and learns that too.
TEST_F(PlanPanelTest, TheScrewsAreLearnedFromTheLiveSweep) {
    journal().setWhere(journalPath);
    const QString path = sweep("learn.s2p", {0, 0, 0, 0, 0});
    ASSERT_TRUE(open(path));
    const std::size_t recorded = recordsOf("").size();
    panel()->findChild<QPushButton *>(QStringLiteral("learnScrews"))->click();
    auto *dialog = window->findChild<LearnScrewsDialog *>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->steps(), 22u);
    EXPECT_EQ(dialog->instruction(),
              "Turn R1 a quarter turn clockwise, let the sweep settle, then press Learn.");
    EXPECT_EQ(dialog->state(), "Waiting for a sweep after the turn.");
    auto *learn = dialog->findChild<QPushButton *>(QStringLiteral("learnButton"));
    EXPECT_FALSE(learn->isEnabled());
    ASSERT_TRUE(resave(path, {-0.5, 0, 0, 0, 0}));
    ASSERT_TRUE(learn->isEnabled()) << dialog->state().toStdString();
    learn->click();
    EXPECT_EQ(dialog->step(), 1u);
    EXPECT_TRUE(dialog->learned().startsWith("R1 learned: -")) << dialog->learned().toStdString();
    EXPECT_TRUE(dialog->instruction().startsWith("Turn R1 back a quarter turn anticlockwise"));
    auto s = kept();
    ASSERT_TRUE(s);
    ASSERT_EQ(s->screws.size(), 1u);
    EXPECT_NEAR(s->columns[0][0], -2, 0.1);
    ASSERT_TRUE(resave(path, {0, 0, 0, 0, 0}));
    learn->click();
    EXPECT_EQ(dialog->step(), 2u);
    s = kept();
    EXPECT_NEAR(s->learnedTurns[0], 0.125, 1e-12) << "two quarter turns";
    EXPECT_NEAR(s->columns[0][0], -2, 0.1);
    EXPECT_EQ(recordsOf("").size(), recorded)
        << "the quarter turns' sweeps are not kept as a plan's";
    // Skipping R2 goes to R3's first turn.
    dialog->findChild<QPushButton *>(QStringLiteral("skipButton"))->click();
    EXPECT_EQ(dialog->step(), 4u);
    EXPECT_TRUE(dialog->instruction().startsWith("Turn R3 a quarter turn clockwise"));
    // Past R3..R5 and K12..K45 to QIN: learned there and back, it is one
    // screw of the journal, refined, not two.
    for (int skip = 0; skip < 7; ++skip)
        dialog->findChild<QPushButton *>(QStringLiteral("skipButton"))->click();
    ASSERT_TRUE(dialog->instruction().startsWith("Turn QIN a quarter turn clockwise"))
        << dialog->instruction().toStdString();
    for (const double qe : {1.04, 1.0}) {
        varnel::testing::Filter f;
        f.qe1Scale = qe;
        const quint64 before = window->session().checks();
        std::ofstream(path.toStdString())
            << writeS2p({"a test filter"}, varnel::testing::generateFilter(f, 801, 15, -70, 1));
        ASSERT_TRUE(waitFor([&] {
            return window->session().checks() > before && window->session().reportCurrent() &&
                   !window->session().checking() && learn->isEnabled();
        }));
        learn->click();
    }
    s = kept();
    ASSERT_EQ(s->screws.size(), 2u) << "R1 and QIN";
    const auto qin = s->find(*parseScrew("QIN", 5));
    ASSERT_TRUE(qin);
    EXPECT_NEAR(s->learnedTurns[*qin], 0.125, 1e-12);
}

// An analyser's sweeps, several a second, are not kept by themselves: the
// tuner holds the sweep on screen (its diagnosis then catches up with it)
// and keeps it with Record this sweep, under the analyser's address.
TEST_F(PlanPanelTest, AnAnalysersSweepIsRecordedOnRequest) {
    journal().setWhere(journalPath);
    varnel::testing::FakeFaults faults;
    faults.replyDelayMs = 20;
    varnel::testing::FakeLibreVna libre(faults);
    const QString address = QStringLiteral("librevna://127.0.0.1:%1").arg(libre.port());
    window->connectAnalyser(address);
    ASSERT_TRUE(waitFor([&] { return libre.sweepsServed() >= 4 && window->session().diagnosis(); }))
        << libre.sweepsServed() << " sweeps served";
    window->session().setHeld(true);
    ASSERT_TRUE(waitFor([&] { return inlineDiagnosisShown(window->session()) != nullptr; }));
    EXPECT_TRUE(recordsOf("").empty()) << "an analyser's sweeps are not kept by themselves";
    // (waitFor asks once more when done: the sweep is recorded once.)
    bool recorded = false;
    ASSERT_TRUE(waitFor([&] { return recorded = recorded || journal().recordShown(); }));
    const auto records = recordsOf("");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(QString::fromStdString(records[0].source), address);
    window->session().disconnectAnalyser();
}

// The stage mode and a cross-coupled design have no plan, and say so.
TEST_F(PlanPanelTest, OtherModesSayWhyThereIsNoPlan) {
    journal().setWhere(journalPath);
    field<QComboBox>("mode")->setCurrentIndex(0);
    EXPECT_EQ(panel()->message(), "Plans are made in the whole filter's mode.");
    field<QComboBox>("mode")->setCurrentIndex(1);
    set("zeros", "985, 1015");
    EXPECT_EQ(panel()->message(), "Plans and records are made for in-line designs.");
}

} // namespace
