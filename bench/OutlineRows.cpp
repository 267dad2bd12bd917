// The outline view with 100,000 top-level items (offscreen): reloading them, the first row
// lookup after the reload, selecting and scrolling to a row near the end, laying out and
// painting, and expanding a folder of 10,000 items in the middle of the list.
#include "BenchSupport.h"

#include "platform/appkit/OutlineView.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// Half the roots is a folder's number: the folder opened below.
const int rootCount = qs::bench::sized(100'000, 1'000);
const int folderChildCount = qs::bench::sized(10'000, 100);
// Every tenth root is a folder; folders hold folderChildCount leaves.
constexpr int folderEvery = 10;
const int runs = qs::bench::runs(5);

// The view gets the addresses of these as its opaque items, which the source casts back.
struct Item {
    int number = 0;
    bool folder = false;
};

// A two-level tree in which every folder shares the same leaves. Both vectors are filled here and
// never resized afterwards, so the item pointers given to the view stay valid as long as the
// source lives.
class FlatSource : public qs::OutlineDataSource {
public:
    FlatSource() : roots(rootCount), leaves(folderChildCount)
    {
        for (int i = 0; i < rootCount; ++i)
            roots[size_t(i)] = Item{i, i % folderEvery == 0};
        for (int i = 0; i < folderChildCount; ++i)
            leaves[size_t(i)] = Item{i, false};
    }

    std::vector<qs::OutlineItem> children(qs::OutlineItem item) override
    {
        // A null item asks for the top level; any other item gets the shared leaves, whichever
        // folder it is.
        const std::vector<Item>& source = item ? leaves : roots;
        std::vector<qs::OutlineItem> result;
        result.reserve(source.size());
        for (const Item& child : source)
            result.push_back(&child);
        return result;
    }
    bool isExpandable(qs::OutlineItem item) override { return static_cast<const Item*>(item)->folder; }
    QVariant data(qs::OutlineItem item, const QString& column, int role) override
    {
        if (role != Qt::DisplayRole)
            return {};
        const int number = static_cast<const Item*>(item)->number;
        // The size is made up from the number, so item 3 shows 21; the name column is the only
        // other one.
        return column == QLatin1String("name") ? QStringLiteral("Item %1").arg(number) : QString::number(number * 7);
    }

    std::vector<Item> roots;
    std::vector<Item> leaves;
};

double millisecondsOf(const std::function<void()>& work)
{
    return qs::bench::secondsOf(work) * 1000;
}

} // namespace

int main(int argc, char** argv)
{
    qs::bench::isolateHome();
    QApplication app(argc, argv);
    FlatSource source;
    qs::OutlineView view;
    view.addTableColumn("name", "Name", 300, 100);
    view.addTableColumn("size", "Size", 100, 50, Qt::AlignRight);
    view.resize(800, 600);
    view.show();
    view.setDataSource(&source);
    QCoreApplication::processEvents();

    // Starting from infinity lets the first run set each figure; later runs only lower it.
    double reload = std::numeric_limits<double>::infinity();
    double firstLookup = reload;
    double selectAndScroll = reload;
    double layoutAndPaint = reload;
    double expandFolder = reload;
    for (int run = 0; run < runs; ++run) {
        reload = std::min(reload, millisecondsOf([&] { view.reloadData(); }));
        // Looking up the last root straight after the reload charges this step with any row
        // indexing the reload put off.
        firstLookup = std::min(firstLookup, millisecondsOf([&] { (void)view.rowForItem(&source.roots.back()); }));
        selectAndScroll = std::min(selectAndScroll, millisecondsOf([&] {
            // With 100,000 roots this is row 99,998, the last but one while no folder is open. An
            // open folder only adds rows, so the index stays in range in later runs.
            view.selectRows({rootCount - 2}, false);
            view.scrollRowToVisible(rootCount - 2);
        }));
        layoutAndPaint = std::min(layoutAndPaint, millisecondsOf([&] {
            view.repaint();
            QCoreApplication::processEvents();
        }));
        expandFolder = std::min(expandFolder, millisecondsOf([&] {
            // With 100,000 roots this is item 50,000, a multiple of folderEvery and therefore a
            // folder. Asking for the row count keeps work the view may defer inside the timing.
            view.expandItem(&source.roots[rootCount / 2]);
            (void)view.numberOfRows();
            view.repaint();
        }));
    }
    // All roots plus one open folder: 100,000 + 10,000 = 110,000 rows at full size. Any other
    // count means the expansion did not happen as timed, so no figures are printed.
    if (view.numberOfRows() != rootCount + folderChildCount)
        return 1;
    qs::bench::printTime("outline reload 100k roots", reload);
    qs::bench::printTime("outline first row lookup after reload", firstLookup);
    qs::bench::printTime("outline select and scroll", selectAndScroll);
    qs::bench::printTime("outline layout and paint", layoutAndPaint);
    qs::bench::printTime("outline expand 10k folder", expandFolder);
    return 0;
}
