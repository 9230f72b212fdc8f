// The shell's side of the measurement views: the context menu built from the view's template
// menu (histogram only in factory mode, states from the view, the choice routed to it) and the
// Camera Setup dialog of the binning command.
#include <QMdiSubWindow>

#include <algorithm>

#include "DocTemplate.h"
#include "GraphWnd2D.h"
#include "Meas2DGraphView.h"
#include "Resource.h"
#include "VornAPLDoc.h"
#include "shell_fixture.h"

namespace {

class ViewHooksTest : public ShellTest {
protected:
    CMeas2DGraphView* OpenSingleLine() {
        Start();
        m_app->OnFileNew();
        CVornAPLDoc* doc = m_app->CurrentDocument();
        if (doc == nullptr) return nullptr;
        QMdiSubWindow* frame = doc->FindViewFrame(VIEWID_SINGLE_LINE);
        return frame != nullptr ? dynamic_cast<CMeas2DGraphView*>(frame->widget()) : nullptr;
    }
    static std::vector<int> Ids(const std::vector<CTestPopupMenuService::Item>& items) {
        std::vector<int> ids;
        for (const auto& i : items) ids.push_back(i.id);
        return ids;
    }
    static const CTestPopupMenuService::Item* ItemOf(
        const std::vector<CTestPopupMenuService::Item>& items, int id) {
        for (const auto& i : items)
            if (i.id == id) return &i;
        return nullptr;
    }
    CTestPopupMenuService m_popups;
};

TEST_F(ViewHooksTest, ContextMenuIsTheProfilePopupWithTheHistogramOnlyInFactoryMode) {
    CMeas2DGraphView* view = OpenSingleLine();
    ASSERT_NE(view, nullptr);
    IPopupMenuService* previous = SetPopupMenuService(&m_popups);

    view->OnContextMenu(QPoint(5, 5));
    m_app->SetFactoryMode(1);
    view->OnContextMenu(QPoint(5, 5));
    m_app->SetFactoryMode(0);
    const auto menus = m_popups.Menus();
    ASSERT_EQ(menus.size(), 2u);
    const std::vector<int> plain = {ID_GRAPH_ADJUST,   ID_GRAPH_AUTO_X, ID_GRAPH_AUTO_Y,
                                    ID_GRAPH_PROPERTY, ID_SAVE_IMAGE,   ID_COPY_PROFILE_IMAGE};
    EXPECT_EQ(Ids(menus[0]), plain);
    std::vector<int> factory = plain;
    factory.push_back(ID_HISTOGRAM);
    EXPECT_EQ(Ids(menus[1]), factory);
    EXPECT_EQ(ItemOf(menus[0], ID_GRAPH_ADJUST)->text, "X/Y &Adjust");
    EXPECT_EQ(ItemOf(menus[0], ID_SAVE_IMAGE)->text, "&Save Profile Image");
    // The states come from the view: auto scale checked, Property always enabled.
    const CGraph2D* graph = view->GetGraphWnd()->GetGraph();
    EXPECT_EQ(ItemOf(menus[0], ID_GRAPH_AUTO_X)->checked, graph->GetAutoScale(0) != 0);
    EXPECT_TRUE(ItemOf(menus[0], ID_GRAPH_PROPERTY)->enabled);

    // The chosen item runs as the view's command.
    const int autoX = graph->GetAutoScale(0);
    m_popups.QueueChoice(ID_GRAPH_AUTO_X);
    view->OnContextMenu(QPoint(5, 5));
    EXPECT_EQ(graph->GetAutoScale(0), autoX != 0 ? 0 : 1);
    SetPopupMenuService(previous);
}

TEST_F(ViewHooksTest, CameraSetupOpensWithTheBinningPageAndARectangle) {
    AddCamera({});
    Start();
    Connect();
    ASSERT_NE(Frame().MdiClient(), nullptr);
    m_dialogs.SetHandler([](QDialog&) { return 0; });
    const int rect[4] = {10, 20, 110, 70};
    m_app->OpenCameraSetup(1, rect);
    m_app->OpenCameraSetup(1, nullptr);
    const auto shown = m_dialogs.Shown();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), std::string("135")), 2);
}

}  // namespace
