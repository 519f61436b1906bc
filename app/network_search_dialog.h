#pragma once
// "Search another network...": devices behind a router never hear a broadcast, so the user names
// their addresses, ranges or networks and the session searches each address. Entries searched
// are remembered between runs (QSettings), each with "Include in every search": the checked ones
// are searched again with every search, the button's and the timer's. A bad entry is named
// beside the field and nothing is sent.

#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace nimbrel {

class DeviceSession;

// A network the user searched, as typed, and whether every search includes it.
struct RememberedNetwork {
    std::string entry;
    bool everySearch = false;
};

std::vector<RememberedNetwork> loadRememberedNetworks();
void saveRememberedNetworks(const std::vector<RememberedNetwork>& networks);
// Hands the session the remembered networks every search includes.
void applyRememberedNetworks(DeviceSession& session,
                             const std::vector<RememberedNetwork>& networks);

class NetworkSearchDialog : public QDialog {
    Q_OBJECT
public:
    NetworkSearchDialog(DeviceSession& session, QWidget* parent = nullptr);

private:
    enum Column { EntryColumn, EverySearchColumn };

    void createWidgets();
    void layOut();
    void connectSignals();
    void listRemembered();
    void searchClicked();
    void removeClicked();
    void everySearchChanged(QTreeWidgetItem* item, int column);
    void searchFinished(int sent, int failed, const std::string& lastError);
    void rememberAndApply();
    void showFault(const QString& text);

    DeviceSession& session_;
    std::vector<RememberedNetwork> remembered_;

    QLineEdit* e_networks;
    QPushButton* b_networks_search;
    QLabel* l_networks_fault;
    QLabel* l_networks_status;
    QTreeWidget* tv_networks;
    QPushButton* b_networks_remove;
    QPushButton* b_networks_close;
};

} // namespace nimbrel
