/*
 * Surveys the database's schema and, on request, upgrades it and seals passwords stored in the
 * clear, reporting to the given stream. An upgrade plans its steps from a first survey, applies
 * them and surveys again, so that sealing and the exit status rest on what the database then
 * holds. The startup check makes a smaller survey on its own thread and connection, and its
 * findings go to the log instead.
 */
#include "host/database_tool.h"

#include <algorithm>
#include <exception>

#include "host/database.h"
#include "ops/logger.h"
#include "schema/database_survey.h"
#include "schema/password_columns.h"
#include "schema/survey_report.h"
#include "schema/upgrade.h"

namespace quorvi::host {
namespace {

// Expects a survey taken after the upgrade, so that a column just widened is no longer listed as
// narrow. A runtime_error in one column is reported and the next column still gets its turn, so a
// failure here does not by itself set the exit status.
void seal_passwords(db::Connection& conn, const module::PasswordCipher& passwords,
                    const schema::Survey& survey, std::ostream& out) {
    if (survey.clear_passwords.empty()) {
        out << "-- no password is stored in the clear\n";
        return;
    }
    for (const auto& clear : survey.clear_passwords) {
        const std::string name = clear.table + "." + clear.column;
        // A finding of kind OtherType does not count as narrow: sealing is still tried on such a
        // column.
        const bool narrow = std::any_of(survey.columns.begin(), survey.columns.end(), [&](auto& c) {
            return c.table == clear.table && c.column == clear.column &&
                   c.kind != schema::ColumnFinding::Kind::OtherType;
        });
        if (narrow) {
            out << "-- " << name << " is too narrow for sealed passwords: left in the clear\n";
            continue;
        }
        try {
            const auto sealed = schema::seal_clear_passwords(
                conn, passwords, *survey.existing_table(clear.table), clear.column);
            out << "-- sealed " << sealed << " password(s) of " << name << "\n";
        } catch (const std::runtime_error& e) {
            out << "-- " << name << ": " << e.what() << "\n";
        }
    }
}

int upgrade(db::Connection& conn, const db::ConnectionSettings& where,
            const DatabaseCommand& command, const module::PasswordCipher& passwords,
            std::ostream& out) {
    schema::Survey before = schema::survey_database(conn, where.character_set);
    const auto steps = schema::plan_upgrade(before);
    if (command.dry_run) {
        out << "-- dry run on " << where.describe() << ": " << steps.size()
            << " step(s), none applied\n";
        schema::print_steps(steps, out);
        for (const auto& k : before.missing_keys)
            if (k.blocked())
                out << "-- blocked, not added: " << k.table << "." << k.key.name << "\n";
        if (command.seal_passwords)
            for (const auto& c : before.clear_passwords)
                out << "-- would seal " << c.count << " password(s) of " << c.table << "."
                    << c.column << "\n";
        // Status 0 needs both a ready database and an empty plan: a ready one with three steps
        // still planned gives 1.
        return before.ready() && steps.empty() ? 0 : 1;
    }
    out << "-- upgrading " << where.describe() << ": " << steps.size() << " step(s)\n";
    schema::apply_upgrade(conn, steps, out);
    schema::Survey after = schema::survey_database(conn, where.character_set);
    if (command.seal_passwords) {
        seal_passwords(conn, passwords, after, out);
        // Sealing changes what the previous survey counted, so the report and the status below
        // need a fresh one.
        after = schema::survey_database(conn, where.character_set);
    }
    out << "\nAfter the upgrade:\n\n";
    schema::print_survey(after, where.describe(), out);
    return after.ready() ? 0 : 1;
}

}  // namespace

int run_database_command(const DatabaseCommand& command,
                         const std::filesystem::path& connection_definitions,
                         const module::PasswordCipher& passwords, std::ostream& out) {
    db::ConnectionSettings where;
    try {
        where = connection_source(connection_definitions)();
        db::Connection conn(where);
        // Tested before any step is applied, so a missing key leaves the schema as it was. A dry
        // run needs no key because it only prints the counts of clear passwords.
        if (command.seal_passwords && !passwords.has_key() && !command.dry_run) {
            out << "--seal-passwords needs the password key (PasswordKeyFile in [Servidor] of "
                   "the settings file, or QUORVI_PASSWORD_KEY)\n";
            return 2;
        }
        if (command.upgrade) return upgrade(conn, where, command, passwords, out);
        const schema::Survey survey = schema::survey_database(conn, where.character_set);
        schema::print_survey(survey, where.describe(), out);
        return survey.ready() ? 0 : 1;
    } catch (const std::exception& e) {
        // An unreadable definition, a failed connection and an exception from an upgrade step all
        // end here with status 2.
        out << "\nstopped: " << e.what() << "\n";
        return 2;
    }
}

// The thread works on its own copy of the path and touches no member, so it does not depend on the
// object being fully built.
StartupDatabaseCheck::StartupDatabaseCheck(std::filesystem::path connection_definitions)
    : thread_([definitions = std::move(connection_definitions)] {
          try {
              const db::ConnectionSettings where = connection_source(definitions)();
              db::Connection conn(where);
              const auto survey = schema::survey_database(conn, where.character_set,
                                                          schema::SurveyScope::Essentials);
              const auto warnings = schema::startup_warnings(survey);
              for (const auto& warning : warnings) ops::log(ops::LogLevel::Warning, warning);
              if (warnings.empty())
                  ops::log(ops::LogLevel::Notice,
                           "database check: the keys that make resent sales safe and the "
                           "password columns are in place");
          } catch (const std::exception& e) {
              // An exception leaving a thread's function would end the process through
              // std::terminate; caught here, an unreachable database costs one warning and the
              // server carries on.
              ops::log(
                  ops::LogLevel::Warning,
                  std::string("the database's keys could not be checked at start: ") + e.what());
          }
      }) {}

StartupDatabaseCheck::~StartupDatabaseCheck() {
    // Waits for a survey still under way, because destroying a joinable std::thread would also
    // terminate the process.
    if (thread_.joinable()) thread_.join();
}

}  // namespace quorvi::host
