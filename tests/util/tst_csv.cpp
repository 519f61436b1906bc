// CSV quoting, the formula guard, the file's byte-order mark and the Latin-1 to UTF-8 step, by
// tables of fields as a spreadsheet must read them; and the clipboard's tab-separated fields.

#include "util/csv.h"

#include <QByteArray>
#include <QTest>

using namespace nimbrel;

namespace {
using Rows = std::vector<std::vector<std::string>>;
} // namespace

// One table and one check per function of util/csv.h, plus a direct check of csv_line.
class CsvTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void csvField_data();
    void csvField();
    void csvLine_joinsWithCommasAndEndsWithCrLf();
    void csvDocument_data();
    void csvDocument();
    void latin1ToUtf8_data();
    void latin1ToUtf8();
    void tsvField_data();
    void tsvField();
    void tsvLine_data();
    void tsvLine();
};

// From the rows: a field holding a comma, semicolon, quote, CR or LF is wrapped in quotes with its
// quotes doubled; a first byte of =, +, -, @, tab or CR gets an apostrophe; NULs go before either
// rule.
void CsvTest::csvField_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QByteArray>("written");
    QTest::addRow("plain text stays bare") << QByteArray("QUORIX") << QByteArray("QUORIX");
    QTest::addRow("empty stays empty") << QByteArray("") << QByteArray("");
    QTest::addRow("blank inside stays bare") << QByteArray("Main hall") << QByteArray("Main hall");
    QTest::addRow("comma is quoted") << QByteArray("a,b") << QByteArray("\"a,b\"");
    QTest::addRow("semicolon is quoted") << QByteArray("a;b") << QByteArray("\"a;b\"");
    QTest::addRow("quote is doubled inside quotes")
        << QByteArray("say \"hi\"") << QByteArray("\"say \"\"hi\"\"\"");
    // The one quote is doubled to two, then wrapped: four quote bytes in all.
    QTest::addRow("lone quote") << QByteArray("\"") << QByteArray("\"\"\"\"");
    QTest::addRow("line feed is quoted") << QByteArray("one\ntwo") << QByteArray("\"one\ntwo\"");
    QTest::addRow("carriage return is quoted")
        << QByteArray("one\r\ntwo") << QByteArray("\"one\r\ntwo\"");
    QTest::addRow("bytes above 127 stay bare")
        << QByteArray("Caf\xC3\xA9") << QByteArray("Caf\xC3\xA9");

    // A spreadsheet must show these as text, never run them.
    QTest::addRow("equals sign first gets an apostrophe")
        << QByteArray("=1+2") << QByteArray("'=1+2");
    QTest::addRow("plus first gets an apostrophe") << QByteArray("+41") << QByteArray("'+41");
    QTest::addRow("minus first gets an apostrophe") << QByteArray("-5") << QByteArray("'-5");
    QTest::addRow("at sign first gets an apostrophe")
        << QByteArray("@SUM(A1)") << QByteArray("'@SUM(A1)");
    QTest::addRow("tab first gets an apostrophe") << QByteArray("\t=1") << QByteArray("'\t=1");
    // CR is both a first byte that is guarded and a byte that needs quotes, so the apostrophe goes
    // on first and ends up inside the quotes.
    QTest::addRow("carriage return first gets an apostrophe, then quotes")
        << QByteArray("\r=1") << QByteArray("\"'\r=1\"");
    QTest::addRow("lone equals sign gets an apostrophe") << QByteArray("=") << QByteArray("'=");
    // Traced: the leading = adds the apostrophe, the commas call for quotes, and each of the four
    // inner quotes is doubled.
    QTest::addRow("formula with comma and quotes: apostrophe inside the quotes")
        << QByteArray("=HYPERLINK(\"http://x\",\"y\")")
        << QByteArray("\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"");
    QTest::addRow("minus first with a semicolon: apostrophe, then quotes")
        << QByteArray("-1;2") << QByteArray("\"'-1;2\"");
    QTest::addRow("equals sign later stays bare") << QByteArray("a=b") << QByteArray("a=b");
    QTest::addRow("minus inside stays bare") << QByteArray("TVX-0007") << QByteArray("TVX-0007");
    // Only the very first byte is checked, so a blank before the = leaves the field bare.
    QTest::addRow("space before equals sign stays bare") << QByteArray(" =1") << QByteArray(" =1");
    // A line feed is not among the guarded first bytes, unlike CR, so the field only gets quotes.
    QTest::addRow("line feed first is only quoted") << QByteArray("\n=1") << QByteArray("\"\n=1\"");
    // An apostrophe is not itself guarded, so the field does not get a second one.
    QTest::addRow("apostrophe first stays as it is") << QByteArray("'=1") << QByteArray("'=1");

    QTest::addRow("NUL inside is dropped") << QByteArray("ab\0cd", 5) << QByteArray("abcd");
    QTest::addRow("only NULs give an empty field") << QByteArray("\0\0", 2) << QByteArray("");
    // NUL removal comes first, so the = becomes the first byte and is guarded.
    QTest::addRow("NUL before an equals sign is dropped, then the apostrophe")
        << QByteArray("\0=1", 3) << QByteArray("'=1");
    QTest::addRow("NUL dropped inside a quoted field")
        << QByteArray("a\0,b", 4) << QByteArray("\"a,b\"");
}

void CsvTest::csvField()
{
    QFETCH(QByteArray, field);
    QFETCH(QByteArray, written);
    QCOMPARE(QByteArray::fromStdString(csv_field(field.toStdString())), written);
}

// An empty field still leaves its place between two commas, and every line ends in CR LF, even a
// line with no fields.
void CsvTest::csvLine_joinsWithCommasAndEndsWithCrLf()
{
    QCOMPARE(QByteArray::fromStdString(csv_line({"a", "b,c", "", "d"})),
             QByteArray("a,\"b,c\",,d\r\n"));
    QCOMPARE(QByteArray::fromStdString(csv_line({})), QByteArray("\r\n"));
}

void CsvTest::csvDocument_data()
{
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QByteArray>("document");
    // The header follows the byte-order mark even when there are no rows.
    QTest::addRow("no rows: byte-order mark and header") << Rows{}
                                                         << QByteArray("\xEF\xBB\xBF"
                                                                       "name,value\r\n");
    // Rows keep the order given, and each field passes through the field rules: "=2" gets its
    // apostrophe and "x,y" its quotes.
    QTest::addRow("rows in order, each field as a field")
        << Rows{{"b", "=2"}, {"a", "x,y"}}
        << QByteArray("\xEF\xBB\xBF"
                      "name,value\r\nb,'=2\r\na,\"x,y\"\r\n");
}

void CsvTest::csvDocument()
{
    QFETCH(Rows, rows);
    QFETCH(QByteArray, document);
    QCOMPARE(QByteArray::fromStdString(csv_document({"name", "value"}, rows)), document);
}

// Each byte from 0x80 to 0xFF becomes two: 0xE9 (1110 1001) gives C3 and then A9, its low six bits
// after 10; 0x80 gives C2 80.
void CsvTest::latin1ToUtf8_data()
{
    QTest::addColumn<QByteArray>("latin1");
    QTest::addColumn<QByteArray>("utf8");
    QTest::addRow("ASCII unchanged") << QByteArray("Office 12;") << QByteArray("Office 12;");
    QTest::addRow("e acute (E9)") << QByteArray("Caf\xE9") << QByteArray("Caf\xC3\xA9");
    QTest::addRow("n tilde (F1)") << QByteArray("Espa\xF1"
                                                "a")
                                  << QByteArray("Espa\xC3\xB1"
                                                "a");
    QTest::addRow("lowest above ASCII (80)") << QByteArray("\x80") << QByteArray("\xC2\x80");
    QTest::addRow("highest (FF)") << QByteArray("\xFF") << QByteArray("\xC3\xBF");
    QTest::addRow("degree sign (B0)") << QByteArray("20\xB0") << QByteArray("20\xC2\xB0");
}

void CsvTest::latin1ToUtf8()
{
    QFETCH(QByteArray, latin1);
    QFETCH(QByteArray, utf8);
    const QByteArray converted = QByteArray::fromStdString(latin1_to_utf8(latin1.toStdString()));
    QCOMPARE(converted, utf8);
    // Qt's own decoder reads the same characters back.
    QCOMPARE(QString::fromUtf8(converted), QString::fromLatin1(latin1));
}

void CsvTest::tsvField_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QByteArray>("written");
    QTest::addRow("plain text stays") << QByteArray("TVX-0007") << QByteArray("TVX-0007");
    QTest::addRow("empty stays empty") << QByteArray("") << QByteArray("");
    // Tab, LF and CR each become one space, so a field can never add a column or a line to the
    // clipboard's text.
    QTest::addRow("tab becomes a space") << QByteArray("a\tb") << QByteArray("a b");
    QTest::addRow("line feed becomes a space") << QByteArray("a\nb") << QByteArray("a b");
    QTest::addRow("carriage return becomes a space") << QByteArray("a\rb") << QByteArray("a b");
    // Each of CR and LF is replaced on its own, so CR LF gives two spaces, not one.
    QTest::addRow("CR LF becomes two spaces") << QByteArray("a\r\nb") << QByteArray("a  b");
    QTest::addRow("breaks at both ends become spaces")
        << QByteArray("\n\tab\t\r") << QByteArray("  ab  ");
    QTest::addRow("commas, quotes and semicolons stay")
        << QByteArray("a,\"b\";c") << QByteArray("a,\"b\";c");
    // Unlike latin1_to_utf8, bytes above 127 pass through untouched.
    QTest::addRow("bytes above 127 stay") << QByteArray("Caf\xE9") << QByteArray("Caf\xE9");
}

void CsvTest::tsvField()
{
    QFETCH(QByteArray, field);
    QFETCH(QByteArray, written);
    QCOMPARE(QByteArray::fromStdString(tsv_field(field.toStdString())), written);
}

void CsvTest::tsvLine_data()
{
    QTest::addColumn<std::vector<std::string>>("fields");
    QTest::addColumn<QByteArray>("line");
    // Unlike csv_line, no line end is added, not even for an empty list.
    QTest::addRow("no fields: empty, no line end") << std::vector<std::string>{} << QByteArray("");
    QTest::addRow("one field: no tab") << std::vector<std::string>{"a"} << QByteArray("a");
    QTest::addRow("fields joined by tabs, empty ones kept")
        << std::vector<std::string>{"a", "", "b"} << QByteArray("a\t\tb");
    // Traced: "x\ty\nz" becomes "x y z" before joining, so the line keeps three fields.
    QTest::addRow("a field's own tab and line feed cannot add a column or a line")
        << std::vector<std::string>{"10.0.0.1", "x\ty\nz", "TVX"}
        << QByteArray("10.0.0.1\tx y z\tTVX");
}

void CsvTest::tsvLine()
{
    QFETCH(std::vector<std::string>, fields);
    QFETCH(QByteArray, line);
    QCOMPARE(QByteArray::fromStdString(tsv_line(fields)), line);
}

// No application object is created, as every check works on strings alone.
QTEST_APPLESS_MAIN(CsvTest)
#include "tst_csv.moc"
