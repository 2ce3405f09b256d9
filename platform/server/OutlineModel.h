#pragma once

// OutlineModel: the one Qt item model behind a list or outline list. It mirrors the list's full
// list of rows (rows under collapsed rows included) as a tree: a row's parent is the nearest row
// above it with a smaller outline level. Rows are addressed both by full-list index, as the
// window sends them, and by QModelIndex, as the view asks. Built for a million rows: appends
// and batch inserts touch only the rows they add. Main thread only.

#include <QAbstractItemModel>
#include <QByteArray>
#include <QFont>
#include <QIcon>

#include <deque>
#include <memory>
#include <vector>

#include "platform/interface/DisplayConnection.h"

class OutlineModel : public QAbstractItemModel {
public:
	explicit OutlineModel(QObject* parent = nullptr);
	~OutlineModel() override;

	int32 CountRows() const { return int32(fFlat.size()); }
	// Inserts rows before the full-list index (appends at CountRows()).
	void InsertRows(int32 index, std::deque<DisplayRow> rows);
	// Removes count rows from the full-list index.
	void RemoveRows(int32 index, int32 count);
	void ChangeRow(int32 index, const DisplayRow& row);
	void Clear();

	// Full-list index <-> model index; -1 or an invalid index when out of range.
	QModelIndex IndexOf(int32 index) const;
	int32 FullIndexOf(const QModelIndex& index) const;

	// The expanded flags as the window holds them.
	bool IsExpanded(int32 index) const;
	void SetExpandedFlag(int32 index, bool expanded);
	int32 LevelOf(int32 index) const;
	QString TextOf(int32 index) const;
	// The rows whose expansion the view must match to their flags (flag changed, first sub-rows
	// arrived, or the model was rebuilt), with the state each must get. The view takes them
	// right after each change, before any other row can go.
	std::vector<std::pair<QModelIndex, bool>> TakeExpansionChanges();

	// Presentation: level-0 rows that have sub-rows (the files of a result list) are shown
	// emphasized, with an icon.
	void SetFonts(const QFont& rowFont, const QFont& emphasizedFont);
	void SetEmphasisIcon(const QIcon& icon) { fEmphasisIcon = icon; }

	QModelIndex index(int row, int column,
	                  const QModelIndex& parent = QModelIndex()) const override;
	QModelIndex parent(const QModelIndex& child) const override;
	int rowCount(const QModelIndex& parent = QModelIndex()) const override;
	int columnCount(const QModelIndex& parent = QModelIndex()) const override;
	bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
	QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
	Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
	struct Node {
		QByteArray text; // UTF-8, converted when shown
		int32 level = 0;
		int32 flat = 0; // full-list index
		int32 row = 0;  // index among the parent's children
		bool expanded = false;
		bool expansionQueued = false;
		Node* parent = nullptr;
		std::vector<std::unique_ptr<Node>> children;
	};
	typedef std::vector<std::unique_ptr<Node>> NodeList;

	Node* NodeOf(const QModelIndex& index) const;
	QModelIndex IndexOfNode(const Node* node) const;
	// Whether a block of the given levels inserted or removed before `next` keeps every other
	// row under the parent it had.
	bool KeepsParents(int32 minLevel, int32 nextIndex) const;
	// The parent a row of `level` gets when it stands right after full-list index `before`.
	Node* ParentFor(int32 level, int32 before) const;
	// Its position among that parent's children.
	int32 PositionFor(const Node* parent, int32 before) const;
	static void Renumber(Node* parent, int32 fromRow);
	void RenumberFlat(int32 from);
	// Takes every node out of the tree, in full-list order.
	NodeList TakeAll();
	// Links nodes in full-list order into a new tree, inside a model reset.
	void Relink(NodeList nodes);
	void QueueExpansion(Node* node);

	Node fRoot;
	std::vector<Node*> fFlat;
	std::vector<Node*> fExpansionChanges;
	bool fHasFonts = false;
	QFont fRowFont;
	QFont fEmphasizedFont;
	QIcon fEmphasisIcon;
};
