#pragma once

// OutlineModel: the one Qt item model behind a list or outline list. It mirrors the list's full
// list of rows (rows under collapsed rows included) as a tree, a row belonging to the nearest row
// above it with a smaller outline level, and presents the rows that are shown (those whose
// super-rows are all expanded) as a flat list, so that the view lays out a million rows as
// cheaply as a plain list. Rows are addressed by full-list index, as the window sends them, and
// by QModelIndex, as the view asks. Appends and batch inserts touch only the rows they add.
// Main thread only.

#include <QAbstractListModel>
#include <QByteArray>
#include <QFont>
#include <QIcon>
#include <QList>

#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/interface/DisplayConnection.h"

class OutlineModel : public QAbstractListModel {
public:
	enum Role {
		LevelRole = Qt::UserRole + 1, // int: the outline level
		HasChildrenRole,              // bool: the row has sub-rows (it shows an arrow)
		ExpandedRole,                 // bool: its sub-rows are shown
		HighlightsRole,               // QList<int>: start, length... in characters of the text
	};

	explicit OutlineModel(QObject* parent = nullptr);
	~OutlineModel() override;

	// The full list.
	int32 CountRows() const { return int32(fFlat.size()); }
	// Inserts rows before the full-list index (appends at CountRows()).
	void InsertRows(int32 index, std::deque<DisplayRow> rows);
	// Removes count rows from the full-list index.
	void RemoveRows(int32 index, int32 count);
	void ChangeRow(int32 index, const DisplayRow& row);
	void Clear();
	// Shows or hides the sub-rows of a row (the user's arrow, or the window's flag).
	void SetExpanded(int32 index, bool expanded);

	// Changes that arrive together (one drain of the window's updates): when many rows are
	// expanded or collapsed at once, the shown rows are worked out once at the end. EndBatch
	// returns true when the model was reset meanwhile.
	void BeginBatch();
	bool EndBatch();
	// Called right before the model resets for many expansions (the view keeps its place).
	std::function<void()> onBeforeBatchReset;

	// Full-list index <-> model index; an invalid index for a row that is not shown.
	QModelIndex IndexOf(int32 index) const;
	int32 FullIndexOf(const QModelIndex& index) const;
	bool IsShown(int32 index) const;
	bool IsExpanded(int32 index) const;
	bool HasChildren(int32 index) const;
	int32 LevelOf(int32 index) const;
	// The full-list index of the row's super-row, or -1 at the top level.
	int32 ParentOf(int32 index) const;
	QString TextOf(int32 index) const;
	// The longest row, as outline level and bytes, for the view's width.
	int32 WidestLevel() const { return fWidestLevel; }
	int32 WidestLength() const { return fWidestLength; }

	// Presentation: level-0 rows that have sub-rows (the files of a result list) are shown
	// emphasized, with an icon.
	void SetFonts(const QFont& rowFont, const QFont& emphasizedFont);
	void SetEmphasisIcon(const QIcon& icon) { fEmphasisIcon = icon; }

	int rowCount(const QModelIndex& parent = QModelIndex()) const override;
	QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
	Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
	// A row's UTF-8 text, converted when shown: a bare buffer, half the size of a QByteArray's,
	// which counts with a million rows.
	class RowText {
	public:
		void Assign(const char* data, int32 length)
		{
			fData.reset(length > 0 ? new char[size_t(length)] : nullptr);
			if (length > 0)
				memcpy(fData.get(), data, size_t(length));
			fSize = length > 0 ? length : 0;
		}
		bool Equals(const char* data, int32 length) const
		{
			return length == fSize && (fSize == 0 || memcmp(fData.get(), data, size_t(fSize)) == 0);
		}
		int32 Size() const { return fSize; }
		QString ToQString() const { return QString::fromUtf8(fData.get(), fSize); }
		// Byte ranges of the text as (start, length) pairs in the characters of ToQString.
		QList<int> CharRanges(const TextRanges& ranges) const;

	private:
		std::unique_ptr<char[]> fData;
		int32 fSize = 0;
	};

	struct Node {
		RowText text;
		TextRanges highlights;
		int32 level = 0;
		int32 flat = 0;   // full-list index
		int32 row = 0;    // index among the parent's children
		int32 shown = -1; // index among the shown rows, -1 when hidden
		bool expanded = false;
		Node* parent = nullptr;
		std::vector<std::unique_ptr<Node>> children;
	};
	typedef std::vector<std::unique_ptr<Node>> NodeList;

	Node* NodeAt(int32 index) const;
	bool KeepsParents(int32 minLevel, int32 nextIndex) const;
	Node* ParentFor(int32 level, int32 before) const;
	int32 PositionFor(const Node* parent, int32 before) const;
	static void Renumber(Node* parent, int32 fromRow);
	void RenumberFlat(int32 from);
	void RenumberShown(int32 from);
	// The first shown row at or after the full-list index.
	int32 ShownLowerBound(int32 flat) const;
	bool AncestorsExpanded(const Node* node) const;
	// The full-list index just past the node's sub-rows.
	int32 SubtreeEnd(const Node* node) const;
	// The shown rows, worked out again from the flags.
	void RebuildShown();
	NodeList TakeAll();
	// Links nodes in full-list order into a new tree (the caller brackets it in a reset).
	void Relink(NodeList nodes);
	void BeginReset();
	void EndReset();
	void RowChanged(const Node* node);
	void NoteWidth(const Node* node);

	Node fRoot;
	std::vector<Node*> fFlat;
	std::vector<Node*> fShown;
	// While stale, a reset is open: the shown rows are worked out at the end of the batch.
	bool fStale = false;
	bool fInBatch = false;
	int32 fBatchExpansions = 0;
	int32 fWidestLevel = 0;
	int32 fWidestLength = 0;
	bool fHasFonts = false;
	QFont fRowFont;
	QFont fEmphasizedFont;
	QIcon fEmphasisIcon;
};
