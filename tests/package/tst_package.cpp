// The Debian package as a user's system receives it: the files it installs, its control fields
// and dependencies, release binaries, and desktop files that validate and point at each other.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// Unpacks the package named by NIMBREL_PACKAGE once, in initTestCase, into a temporary tree that
// every later test reads through installed(); control fields are read from the package file itself
// with dpkg-deb. The path constants serve both as data rows and as entries in the exact set
// installsNothingElse accepts, so a newly installed file must be added to both places. Each
// external tool is started through run(), which merges its two output streams so a failing check
// can print everything the tool said. Each _data method adds rows that the test of the same name
// fetches, and the test runs once per row.
const QString kDesktopEntry = QStringLiteral("usr/share/applications/nimbrel.desktop");
const QString kIconDir = QStringLiteral("usr/share/icons/hicolor/scalable/apps");
const QString kMetainfo = QStringLiteral("usr/share/metainfo/io.talvonex.Nimbrel.metainfo.xml");
const QString kWindowManPage = QStringLiteral("usr/share/man/man1/nimbrel.1.gz");
const QString kCliManPage = QStringLiteral("usr/share/man/man1/nimbrel-cli.1.gz");
const QString kCompletion = QStringLiteral("usr/share/bash-completion/completions/nimbrel-cli");

// exitCode defaults to -1, the same value run() returns when a process fails to finish, so checks
// against 0 fail in both cases.
struct Result {
    int exitCode = -1;
    QString output; // standard output and error together
};

Result run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // A failure to start, a timeout after 60 seconds or a crash all give -1 with the program name
    // and Qt's error text, so a crashed tool is never reported through a plain exit code.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {-1, QStringLiteral("%1 did not finish: %2").arg(program, process.errorString())};
    return {process.exitCode(), QString::fromLocal8Bit(process.readAll())};
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file yields an empty array rather than an error, so callers test for
    // emptiness or compare contents.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The value of a "Key=value" line of the desktop entry's main group.
QString desktopValue(const QString& text, const QString& key)
{
    // MultilineOption anchors each line, and the key is escaped so it matches literally; for
    // "Exec" the text "Name=X\nExec=nimbrel %U" gives "nimbrel %U". The first matching line in the
    // text wins, and an absent key gives an empty string.
    const QRegularExpression line(QStringLiteral("^%1=(.*)$").arg(QRegularExpression::escape(key)),
                                  QRegularExpression::MultilineOption);
    return line.match(text).captured(1).trimmed();
}

} // namespace

class PackageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void installsFile_data();
    void installsFile();
    void installsNothingElse();
    void controlField_data();
    void controlField();
    void dependsOn_data();
    void dependsOn();
    void binaryIsReleaseBuild_data();
    void binaryIsReleaseBuild();
    void installedSimulatorRuns();
    void manPages_data();
    void manPages();
    void bashCompletion();
    void desktopEntryValidates();
    void desktopEntryPointsAtInstalledFiles();
    void metainfoValidates();
    void metainfoMatchesThePackage();

private:
    // Maps a package-relative path such as "usr/bin/nimbrel" into the unpacked tree; this is only
    // meaningful after initTestCase has extracted the package.
    QString installed(const QString& path) const { return tree_.filePath(path); }

    QString package_;
    // Deleted together with its contents when the test object is destroyed.
    QTemporaryDir tree_;
};

void PackageTest::initTestCase()
{
    package_ = qEnvironmentVariable("NIMBREL_PACKAGE");
    // A failed check in initTestCase skips every test, so the tests below can assume package_
    // names a file.
    QVERIFY2(QFileInfo::exists(package_), "NIMBREL_PACKAGE names no file; the build step failed?");
    QVERIFY(tree_.isValid());
    // dpkg-deb -x extracts only the installed files, not the control data, which is why the field
    // tests query package_ directly.
    const Result unpacked = run(QStringLiteral("dpkg-deb"), {"-x", package_, tree_.path()});
    QVERIFY2(unpacked.exitCode == 0, qPrintable(unpacked.output));
}

void PackageTest::installsFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("source"); // the repository file it must equal, or empty
    QTest::addColumn<bool>("executable");
    const QString packaging = QStringLiteral(NIMBREL_SOURCE_DIR "/packaging/");
    // An empty source means the content is not compared, so binaries, man pages and the completion
    // script are checked only for existence, mode and non-zero size.
    QTest::addRow("program") << "usr/bin/nimbrel"
                             << "" << true;
    QTest::addRow("simulator") << "usr/bin/nimbrel-devsim"
                               << "" << true;
    QTest::addRow("command line") << "usr/bin/nimbrel-cli"
                                  << "" << true;
    QTest::addRow("window's man page") << kWindowManPage << "" << false;
    QTest::addRow("command line's man page") << kCliManPage << "" << false;
    QTest::addRow("command line's bash completion") << kCompletion << "" << false;
    QTest::addRow("desktop entry") << kDesktopEntry << packaging + "nimbrel.desktop" << false;
    QTest::addRow("icon") << kIconDir + "/nimbrel.svg" << packaging + "nimbrel.svg" << false;
    QTest::addRow("AppStream metadata")
        << kMetainfo << packaging + "io.talvonex.Nimbrel.metainfo.xml" << false;
    QTest::addRow("licence") << "usr/share/doc/nimbrel/copyright"
                             << QStringLiteral(NIMBREL_SOURCE_DIR "/LICENSE") << false;
}

void PackageTest::installsFile()
{
    QFETCH(QString, path);
    QFETCH(QString, source);
    QFETCH(bool, executable);
    const QFileInfo file(installed(path));
    QVERIFY2(file.isFile(), qPrintable(path));
    // An exact comparison, so a data file installed with the execute bit set fails as well.
    QCOMPARE(file.isExecutable(), executable);
    QVERIFY(file.size() > 0);
    if (!source.isEmpty())
        QCOMPARE(readFile(file.filePath()), readFile(source));
}

void PackageTest::installsNothingElse()
{
    const QSet<QString> expected = {"usr/bin/nimbrel",
                                    "usr/bin/nimbrel-devsim",
                                    "usr/bin/nimbrel-cli",
                                    kWindowManPage,
                                    kCliManPage,
                                    kCompletion,
                                    kDesktopEntry,
                                    kIconDir + "/nimbrel.svg",
                                    kMetainfo,
                                    "usr/share/doc/nimbrel/copyright"};
    // Hidden includes dot-files, and only files are listed, so an empty directory is never
    // reported as unexpected.
    QDirIterator files(tree_.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    QStringList unexpected;
    while (files.hasNext()) {
        // Gives paths such as "usr/bin/nimbrel", with no leading slash, to match the set.
        const QString path = QDir(tree_.path()).relativeFilePath(files.next());
        if (!expected.contains(path))
            unexpected << path;
    }
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QLatin1Char(' '))));
}

void PackageTest::controlField_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    // The expected value comes from the machine running the test, so the package must have been
    // built for that machine's architecture.
    const QString architecture =
        run(QStringLiteral("dpkg"), {"--print-architecture"}).output.trimmed();
    QTest::addRow("name") << "Package"
                          << "nimbrel";
    QTest::addRow("version") << "Version" << NIMBREL_VERSION;
    QTest::addRow("architecture") << "Architecture" << architecture;
    QTest::addRow("section") << "Section"
                             << "net";
}

void PackageTest::controlField()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    // With a single field name, dpkg-deb prints only that field's value followed by a newline,
    // which trimmed() removes.
    const Result read = run(QStringLiteral("dpkg-deb"), {"--field", package_, field});
    QCOMPARE(read.exitCode, 0);
    QCOMPARE(read.output.trimmed(), value);
}

void PackageTest::dependsOn_data()
{
    QTest::addColumn<QString>("dependency");
    QTest::addRow("Qt widgets") << "libqt6widgets6";
    QTest::addRow("Qt core, for the simulator too") << "libqt6core6";
    QTest::addRow("SVG icons, loaded as a plugin") << "libqt6svg6";
    QTest::addRow("C++ runtime") << "libstdc++6";
}

void PackageTest::dependsOn()
{
    QFETCH(QString, dependency);
    const Result read = run(QStringLiteral("dpkg-deb"), {"--field", package_, "Depends"});
    QCOMPARE(read.exitCode, 0);
    QStringList names;
    // For "libc6 (>= 2.34), libqt6core6 (>= 6.2) | other", splitting on commas and keeping the
    // text before the first space gives "libc6" and "libqt6core6". An alternative written after
    // "|" is never collected.
    for (const QString& entry : read.output.split(QLatin1Char(',')))
        names << entry.trimmed().section(QLatin1Char(' '), 0, 0);
    QVERIFY2(names.contains(dependency), qPrintable(read.output));
}

void PackageTest::binaryIsReleaseBuild_data()
{
    QTest::addColumn<QString>("path");
    QTest::addRow("program") << "usr/bin/nimbrel";
    QTest::addRow("simulator") << "usr/bin/nimbrel-devsim";
    QTest::addRow("command line") << "usr/bin/nimbrel-cli";
}

// Not the sanitizer-instrumented test build, and stripped.
void PackageTest::binaryIsReleaseBuild()
{
    QFETCH(QString, path);
    const QByteArray binary = readFile(installed(path));
    QVERIFY(!binary.isEmpty());
    // A byte search that finds these names anywhere in the file, including string tables.
    QVERIFY(!binary.contains("__asan_init"));
    QVERIFY(!binary.contains("__ubsan_handle"));
    // ".symtab" is the ELF section name that stripping removes.
    QVERIFY(!binary.contains(".symtab"));
}

void PackageTest::installedSimulatorRuns()
{
    // Runs the binary from the unpacked tree; its shared libraries must already be installed on
    // the machine, because only the package's own files are unpacked.
    const Result help = run(installed(QStringLiteral("usr/bin/nimbrel-devsim")), {"--help"});
    QCOMPARE(help.exitCode, 0);
    QVERIFY2(help.output.contains(QStringLiteral("--count")), qPrintable(help.output));
}

void PackageTest::manPages_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("help"); // the help text it is made from
    QTest::addColumn<QString>("title");
    QTest::addRow("nimbrel") << kWindowManPage << NIMBREL_SOURCE_DIR "/app/nimbrel.txt"
                             << "NIMBREL(1)";
    QTest::addRow("nimbrel-cli") << kCliManPage << NIMBREL_SOURCE_DIR "/cli/nimbrel-cli.txt"
                                 << "NIMBREL-CLI(1)";
}

// Compressed as Debian keeps them; formatted without a warning, they carry the help text's
// synopsis under the page's own title.
void PackageTest::manPages()
{
    QFETCH(QString, path);
    QFETCH(QString, help);
    QFETCH(QString, title);
    // Writes the decompressed page to standard output, which run() decodes; it is re-encoded as
    // UTF-8 before groff reads it.
    const Result unpacked = run(QStringLiteral("gzip"), {"-dc", installed(path)});
    QCOMPARE(unpacked.exitCode, 0);
    QVERIFY(unpacked.output.startsWith(".TH "));
    // groff is given a file path, and the scratch directory is removed when this function returns.
    QTemporaryDir scratch;
    const QString page = scratch.filePath(QStringLiteral("page.1"));
    QFile file(page);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(unpacked.output.toUtf8());
    file.close();
    // -ww turns on all warnings and -z discards the formatted page, so any output at all is a
    // warning or an error.
    const Result warnings = run(QStringLiteral("groff"), {"-man", "-Tutf8", "-ww", "-z", page});
    QVERIFY2(warnings.exitCode == 0 && warnings.output.isEmpty(), qPrintable(warnings.output));
    // These grotty options turn off colour escapes, overstriking and underlining, so the title and
    // synopsis appear as plain text that contains() can find.
    const Result shown = run(QStringLiteral("groff"), {"-man", "-Tutf8", "-P-cbou", page});
    QVERIFY(shown.output.contains(title));
    const QStringList helpLines = QString::fromUtf8(readFile(help)).split(QLatin1Char('\n'));
    // The heading must be a line that is exactly "SYNOPSIS"; if none exists, indexOf gives -1 and
    // the help's first line is used instead.
    const QString firstSynopsisLine = helpLines.value(helpLines.indexOf("SYNOPSIS") + 1).trimmed();
    QVERIFY2(shown.output.contains(firstSynopsisLine), qPrintable(firstSynopsisLine));
}

void PackageTest::bashCompletion()
{
    const QString script = QString::fromUtf8(readFile(installed(kCompletion)));
    QVERIFY(script.contains(QStringLiteral("complete -F _nimbrel_cli nimbrel-cli")));
    // bash -n parses the script without running it.
    const Result syntax = run(QStringLiteral("bash"), {"-n", installed(kCompletion)});
    QVERIFY2(syntax.exitCode == 0, qPrintable(syntax.output));
}

void PackageTest::desktopEntryValidates()
{
    const Result check = run(QStringLiteral("desktop-file-validate"), {installed(kDesktopEntry)});
    QVERIFY2(check.exitCode == 0, qPrintable(check.output));
    // A case-sensitive "error" anywhere in the output fails the test even when the exit code is 0.
    QVERIFY2(!check.output.contains(QStringLiteral("error")), qPrintable(check.output));
}

void PackageTest::desktopEntryPointsAtInstalledFiles()
{
    const QString entry = QString::fromUtf8(readFile(installed(kDesktopEntry)));
    // "nimbrel %U" becomes "nimbrel", which must be an executable under usr/bin in the tree.
    const QString program = desktopValue(entry, QStringLiteral("Exec")).section(' ', 0, 0);
    QVERIFY(QFileInfo(installed("usr/bin/" + program)).isExecutable());
    // Icon must be a bare name, so "nimbrel" is resolved to kIconDir + "/nimbrel.svg".
    const QString icon = desktopValue(entry, QStringLiteral("Icon"));
    QVERIFY(QFileInfo::exists(installed(kIconDir + "/" + icon + ".svg")));
    // X11 window managers match the window to its entry by the class, the program's name.
    QCOMPARE(desktopValue(entry, QStringLiteral("StartupWMClass")), program);
}

void PackageTest::metainfoValidates()
{
    const Result check =
        run(QStringLiteral("appstreamcli"), {"validate", "--no-net", installed(kMetainfo)});
    QVERIFY2(check.exitCode == 0, qPrintable(check.output));
}

void PackageTest::metainfoMatchesThePackage()
{
    QXmlStreamReader xml(readFile(installed(kMetainfo)));
    QString id;
    QString launchable;
    QString release;
    QStringList binaries;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto name = xml.name();
        // Only the first release element's version is kept; for id and launchable, a later element
        // of the same name overwrites an earlier one. readElementText moves the reader past the
        // element's end tag.
        if (name == QLatin1String("release") && release.isEmpty())
            release = xml.attributes().value(QLatin1String("version")).toString();
        else if (name == QLatin1String("id"))
            id = xml.readElementText();
        else if (name == QLatin1String("launchable"))
            launchable = xml.readElementText();
        else if (name == QLatin1String("binary"))
            binaries << xml.readElementText();
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // For example, the id "io.talvonex.Nimbrel" plus ".metainfo.xml" must equal the installed
    // file's name.
    QCOMPARE(id + ".metainfo.xml", QFileInfo(kMetainfo).fileName());
    QCOMPARE(launchable, QFileInfo(kDesktopEntry).fileName());
    QCOMPARE(release, QStringLiteral(NIMBREL_VERSION));
    // Exactly two binary entries are required, and each must be executable under usr/bin in the
    // tree.
    QCOMPARE(binaries.size(), 2);
    for (const QString& binary : binaries)
        QVERIFY2(QFileInfo(installed("usr/bin/" + binary)).isExecutable(), qPrintable(binary));
}

// Uses QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(PackageTest)
#include "tst_package.moc"
