// "Search another network..." in the real window on loopback: the dialog from the list's menu, a
// bad entry named beside the field with nothing sent, entries remembered between runs with
// "Include in every search", and a remembered entry removed. The session's endpoint is stopped
// before anything is searched, so no address a user may type is ever sent to from here: the
// searches themselves are tried in the virtual LAN (tests/vlan/tst_vlan_routed).

#include "app/network_search_dialog.h"
#include "dialog_recorder.h"
#include "form_fixture.h"
#include "temporary_settings.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTreeWidget>

using namespace nimbrel;
using namespace nimbrel::testing;

namespace {

NetworkSearchDialog* openDialog(FormFixture& f)
{
    f.user().chooseFromListMenu("MenuItem6");
    auto* dialog = f.form->findChild<NetworkSearchDialog*>(QStringLiteral("NetworkSearchDialog"));
    return dialog != nullptr && QTest::qWaitForWindowExposed(dialog) ? dialog : nullptr;
}

void search(NetworkSearchDialog* dialog, const QString& typed)
{
    auto* field = child<QLineEdit>(*dialog, "e_networks");
    field->clear();
    QTest::keyClicks(field, typed);
    QTest::keyClick(field, Qt::Key_Return);
}

QStringList rows(NetworkSearchDialog* dialog)
{
    auto* tree = child<QTreeWidget>(*dialog, "tv_networks");
    QStringList all;
    for (int row = 0; row < tree->topLevelItemCount(); ++row)
        all << tree->topLevelItem(row)->text(0) +
                   (tree->topLevelItem(row)->checkState(1) == Qt::Checked ? " [every]" : "");
    return all;
}

} // namespace

class NetworkSearchDialogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void badEntry_namedBesideTheFieldNothingSent_data();
    void badEntry_namedBesideTheFieldNothingSent();
    void entriesSearched_rememberedAcrossRunsWithEverySearch();
    void rememberedEntry_removed();

private:
    // The remembered entries live in a folder of the test's own, so clearing them between tests
    // never touches the user's own configuration.
    TemporarySettings settings_;
    std::unique_ptr<FormFixture> f;
};

void NetworkSearchDialogTest::init()
{
    QSettings().clear();
    f = std::make_unique<FormFixture>();
    f->form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f->form.get()));
    f->session.stop();
}

void NetworkSearchDialogTest::cleanup()
{
    f.reset();
    QSettings().clear();
}

void NetworkSearchDialogTest::badEntry_namedBesideTheFieldNothingSent_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("fault");
    QTest::addRow("not an address")
        << "10.20.0.15, gateway"
        << "\"gateway\" is not an address (10.20.0.15), a range (10.20.0.10-60) or a network "
           "(10.20.0.0/24)";
    QTest::addRow("too large") << "10.20.0.0/16"
                               << "\"10.20.0.0/16\" names 65536 addresses: at most 4096 an entry "
                                  "(a /20)";
    QTest::addRow("broadcast") << "255.255.255.255"
                               << "\"255.255.255.255\" holds broadcast addresses, which no device "
                                  "answers from";
    QTest::addRow("nothing typed") << ""
                                   << "Type an address, a range or a network";
}

void NetworkSearchDialogTest::badEntry_namedBesideTheFieldNothingSent()
{
    QFETCH(QString, typed);
    QFETCH(QString, fault);
    DialogRecorder dialogs;
    NetworkSearchDialog* dialog = openDialog(*f);
    QVERIFY(dialog);
    search(dialog, typed);
    auto* shown = child<QLabel>(*dialog, "l_networks_fault");
    QVERIFY(shown->isVisible());
    QCOMPARE(shown->text(), fault);
    QCOMPARE(child<QLineEdit>(*dialog, "e_networks")->accessibleDescription(), fault);
    QVERIFY(child<QLabel>(*dialog, "l_networks_status")->text().isEmpty());
    QCOMPARE(rows(dialog), QStringList{});
    QVERIFY(!f->session.isSearchingNetworks());
    QVERIFY(dialogs.shown.isEmpty());
}

void NetworkSearchDialogTest::entriesSearched_rememberedAcrossRunsWithEverySearch()
{
    NetworkSearchDialog* dialog = openDialog(*f);
    QVERIFY(dialog);
    search(dialog, QStringLiteral("10.20.0.0/30, 10.20.1.5"));
    QVERIFY(child<QLabel>(*dialog, "l_networks_fault")->isHidden());
    // Nothing can go out (the endpoint is stopped): every address is counted as not searched.
    QTRY_COMPARE(child<QLabel>(*dialog, "l_networks_status")->text(),
                 QStringLiteral("Searched 0 addresses; 3 could not be searched: Socket is not "
                                "bound"));
    QCOMPARE(rows(dialog), (QStringList{"10.20.0.0/30", "10.20.1.5"}));
    // Searched again, an entry is not listed twice.
    search(dialog, QStringLiteral("10.20.1.5"));
    QCOMPARE(rows(dialog), (QStringList{"10.20.0.0/30", "10.20.1.5"}));

    auto* tree = child<QTreeWidget>(*dialog, "tv_networks");
    const QRect box = tree->visualRect(tree->model()->index(1, 1));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      QPoint(box.left() + 12, box.center().y()));
    QCOMPARE(rows(dialog), (QStringList{"10.20.0.0/30", "10.20.1.5 [every]"}));
    QTest::mouseClick(child<QPushButton>(*dialog, "b_networks_close"), Qt::LeftButton);

    // The next run lists them as they were left.
    const std::vector<RememberedNetwork> kept = loadRememberedNetworks();
    QCOMPARE(kept.size(), std::size_t(2));
    QCOMPARE(kept[1].entry, std::string("10.20.1.5"));
    QVERIFY(!kept[0].everySearch);
    QVERIFY(kept[1].everySearch);
    f = std::make_unique<FormFixture>();
    f->form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f->form.get()));
    f->session.stop();
    dialog = openDialog(*f);
    QVERIFY(dialog);
    QCOMPARE(rows(dialog), (QStringList{"10.20.0.0/30", "10.20.1.5 [every]"}));
}

void NetworkSearchDialogTest::rememberedEntry_removed()
{
    saveRememberedNetworks({{"10.20.0.0/30", true}, {"10.30.0.9", false}});
    NetworkSearchDialog* dialog = openDialog(*f);
    QVERIFY(dialog);
    auto* tree = child<QTreeWidget>(*dialog, "tv_networks");
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualRect(tree->model()->index(0, 0)).center());
    QTest::mouseClick(child<QPushButton>(*dialog, "b_networks_remove"), Qt::LeftButton);
    QCOMPARE(rows(dialog), QStringList{"10.30.0.9"});
    QCOMPARE(loadRememberedNetworks().size(), std::size_t(1));
}

QTEST_MAIN(NetworkSearchDialogTest)
#include "tst_network_search_dialog.moc"
