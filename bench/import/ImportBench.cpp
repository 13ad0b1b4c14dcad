// CSV import benchmark against the sandbox server (not part of ctest):
//   scripts/sandbox-server.sh build-<dir>/bench/import/import-bench [rows]
// A CSV file of 1,000,000 rows x 6 columns (integers, a decimal, texts with quotes and
// separators, a date, NULLs) imported into an empty InnoDB table through the import sheet (its
// one transaction of multi-row inserts), against LOAD DATA LOCAL INFILE of the same file into a
// table of the same definition, both in this run. Prints both times and their ratio, and checks
// that the two tables hold the same rows. Then the imported table exported to CSV page by page,
// against one select of the whole table stored by the client library.
#include "BenchSupport.h"

#include "transfer/CSVImportController.h"
#include "transfer/DataExport.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

using namespace veldry;

namespace {

const QString Db = QStringLiteral("import_bench");

QByteArray makeCsv(int rows)
{
    QByteArray csv = "id,qty,price,customer,note,ordered\n";
    csv.reserve(qsizetype(rows) * 70);
    for (int i = 1; i <= rows; ++i) {
        csv += QByteArray::number(i);
        csv += ',';
        csv += QByteArray::number(i * 7 % 1000);
        csv += ',';
        csv += QByteArray::number(i % 100000) + '.' + QByteArray::number(10 + i % 90);
        csv += ",Customer ";
        csv += QByteArray::number(i);
        csv += i % 10 == 0 ? ",\"says \"\"hi\"\", and more\"," : ",plain note,";
        if (i % 17 == 0)
            csv += "\\N";
        else
            csv += "2024-" + QByteArray::number(1 + i % 12) + '-' + QByteArray::number(1 + i % 28);
        csv += '\n';
    }
    return csv;
}

QByteArray tableDigest(const bench::SandboxAccount &account, const QString &table)
{
    mysql::Connection c;
    if (!c.connect(account.rootParams(Db.toUtf8())))
        std::exit(1);
    const QByteArray q = "select count(*), sum(crc32(concat_ws('|', id, qty, price, customer, note,"
                         " ifnull(ordered, 'NULL')))) from "
        + table.toUtf8();
    if (!c.query(q))
        std::exit(1);
    auto r = c.storeResult();
    mysql::StoredResult::Row row;
    r->fetch(row);
    return row.value(0).toByteArray() + '/' + row.value(1).toByteArray();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const bench::SandboxAccount account = bench::sandboxFromEnvironment();
    bench::PrivateStore store(account);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bench.csv"));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(makeCsv(rows)) < 0)
            return 1;
    }
    const QString definition = QStringLiteral(
        " (id int primary key, qty int not null, price decimal(10,2), customer varchar(40),"
        " note varchar(60), ordered date) engine=InnoDB");
    bench::execOrDie(account,
                     { "drop database if exists " + Db, "create database " + Db,
                       "create table " + Db + ".loaded" + definition,
                       "create table " + Db + ".imported" + definition });

    // Baseline: the command-line client's LOAD DATA LOCAL INFILE of the same file.
    QElapsedTimer timer;
    timer.start();
    QProcess client;
    client.start(QStringLiteral("mariadb"),
                 { QStringLiteral("--local-infile=1"), QStringLiteral("-h") + account.host,
                   QStringLiteral("-P") + account.port, QStringLiteral("-uroot"),
                   QStringLiteral("-p") + account.password, Db, QStringLiteral("-e"),
                   QStringLiteral("load data local infile '%1' into table loaded fields terminated"
                                  " by ',' optionally enclosed by '\"' escaped by '' lines"
                                  " terminated by '\\n' ignore 1 lines"
                                  " (id, qty, price, customer, note, @ordered)"
                                  " set ordered = nullif(@ordered, '\\\\N')")
                       .arg(file) });
    client.waitForFinished(-1);
    const double loadSeconds = timer.nsecsElapsed() / 1e9;
    if (client.exitCode() != 0) {
        std::fprintf(stderr, "LOAD DATA failed: %s\n", client.readAllStandardError().constData());
        return 1;
    }

    // The import as the user runs it: the sheet's Import button, blocking until it is done.
    manager::transfer::CSVImportController sheet;
    sheet.setTarget({ account.host, QStringLiteral("root"), account.password,
                      QStringLiteral("Sandbox"), account.port },
                    Db, QStringLiteral("imported"));
    sheet.findChild<QLineEdit *>(QStringLiteral("importPath"))->setText(file);
    sheet.importUpdatePreview();
    timer.restart();
    sheet.importDoImport();
    const double importSeconds = timer.nsecsElapsed() / 1e9;

    const QByteArray loaded = tableDigest(account, QStringLiteral("loaded"));
    const QByteArray imported = tableDigest(account, QStringLiteral("imported"));
    std::printf("CSV import of %d rows x 6 columns (%.1f MB)\n", rows,
                QFile(file).size() / 1048576.0);
    std::printf("  LOAD DATA LOCAL INFILE  %8.2f s\n", loadSeconds);
    std::printf("  Import CSV (sheet)      %8.2f s   %s\n", importSeconds,
                qPrintable(sheet.statusText()));
    std::printf("  ratio import / LOAD DATA: %.2f (target <= 1.5)\n", importSeconds / loadSeconds);
    std::printf("  tables %s: %s / %s\n", loaded == imported ? "equal" : "DIFFER",
                loaded.constData(), imported.constData());

    // The same table exported to CSV page by page (as the navigator's Export... does), against
    // one select of the whole table stored by the client library.
    timer.restart();
    {
        mysql::Connection c;
        if (!c.connect(account.rootParams())
            || !c.query("select * from " + Db.toUtf8() + ".imported") || !c.storeResult())
            return 1;
    }
    const double selectSeconds = timer.nsecsElapsed() / 1e9;
    manager::transfer::ExportTarget target;
    target.path = dir.filePath(QStringLiteral("export.csv"));
    timer.restart();
    mysql::Connection c;
    if (!c.connect(account.rootParams()))
        return 1;
    const auto exported = manager::transfer::exportTable(c, Db, QStringLiteral("imported"), target);
    const double exportSeconds = timer.nsecsElapsed() / 1e9;
    std::printf("CSV export of the imported table\n");
    std::printf("  select * (stored)       %8.2f s\n", selectSeconds);
    std::printf("  Export (pages of 10000) %8.2f s   %s, %.1f MB\n", exportSeconds,
                exported.ok ? "ok" : qPrintable(exported.error),
                QFile(target.path).size() / 1048576.0);
    std::printf("  ratio export / select: %.2f\n", exportSeconds / selectSeconds);

    bench::execOrDie(account, { "drop database if exists " + Db });
    return loaded == imported && exported.ok ? 0 : 1;
}
