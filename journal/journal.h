#pragma once

#include "journal/journal_store.h"
#include "tuning/screw_plan.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

// The tuning journal: what the program remembers between sweeps and runs,
// in an SQLite file (one bench) or a PostgreSQL database (a shop's stations
// sharing it), the same schema in both, created and migrated by the
// program and stamped with its version.
//   schema 1  meta(key, value): "schema" -> the schema's number;
//             designs(design PRIMARY KEY): a design's key (designKey);
//             screws(design, screw, effects, learned_turns, PRIMARY KEY
//             (design, screw)): a screw's learned column (shortest decimal
//             text, comma-separated) and the sum of its learnings' squared
//             turns.
//   schema 2  adds units(serial PRIMARY KEY, design, first_time) and
//             records(id, time, unit, design, kind, source, verdict,
//             return_loss_db, elements, plan, sweep), indexed by (unit, id):
//             every check or diagnosis made with the journal.
// Every schema so far only adds tables: an older journal is brought to this
// program's schema when opened; a newer one is refused, never changed.
// Every write is one transaction: written whole, or not at all and said why.
// The database work is done by a module loaded on the first open (see
// journal_store.h); a program that opens no journal never loads Qt.
// Example: open("bench.db") on a fresh folder creates it at schema 2;
// saveSensitivities("order=5 ...", s) then loadSensitivities of the same key
// gives s back, to the last bit.
namespace varnel {

// A journal's name as messages and reports show it: a shop's address with
// its password hidden. Example: "postgresql://tuner:s3cret@shop/journal"
// -> "postgresql://tuner:***@shop/journal"; "bench.db" as it is.
std::string shownJournal(std::string_view where);

// "journal bench.db: cannot be written: attempt to write a readonly
// database", the journal's name shown (shownJournal) and quoted where it
// needs it (quotedName).
std::string journalErrorText(const JournalError &error);

class Journal {
  public:
    // An SQLite file (created if absent) or "postgresql://USER@HOST[:PORT]/DB".
    static std::variant<std::unique_ptr<Journal>, JournalError> open(std::string_view where);
    ~Journal();
    Journal(const Journal &) = delete;
    Journal &operator=(const Journal &) = delete;

    std::variant<Sensitivities, JournalError> loadSensitivities(std::string_view design);
    std::variant<std::monostate, JournalError> saveSensitivities(std::string_view design,
                                                                 const Sensitivities &s);
    // The design's sensitivities read, changed and written back in one
    // transaction that no other writer interleaves with; `change` returns
    // false to write nothing.
    std::variant<std::monostate, JournalError>
    updateSensitivities(std::string_view design,
                        const std::function<bool(Sensitivities &)> &change);

    // Records and units, as the store keeps them.
    std::variant<std::monostate, JournalError> add(const JournalRecord &record) {
        return m_store->add(record);
    }
    std::variant<std::vector<JournalRecord>, JournalError> records(std::string_view unit) {
        return m_store->records(unit);
    }
    std::variant<std::vector<UnitSummary>, JournalError> units() { return m_store->units(); }

  private:
    Journal(std::string where, std::unique_ptr<JournalStore> store);
    std::string m_where;
    std::unique_ptr<JournalStore> m_store;
};

} // namespace varnel
