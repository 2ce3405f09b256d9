#pragma once

// OutlineModel: the one Qt item model behind a list or outline list. It mirrors the list's full
// list of rows (rows under collapsed rows included), a row belonging to the nearest row above it
// with a smaller outline level, and presents the rows that are shown (those whose super-rows are
// all expanded) as a flat list, so that the view lays out a million rows as cheaply as a plain
// list. The rows are kept flat and packed (a small record each, the texts in large shared
// blocks), so that the mirror of a million rows costs about as much as their texts. Rows are
// addressed by full-list index, as the window sends them, and by QModelIndex, as the view asks.
// Main thread only.

#include <QAbstractListModel>
#include <QByteArray>
#include <QFont>
#include <QIcon>
#include <QList>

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
		LookRole,                     // int: the B_ROW_* flags
		NumberRole,                   // int: digits of a numbered row's number (else 0)
	};

	explicit OutlineModel(QObject* parent = nullptr);
	~OutlineModel() override;

	// The full list.
	int32 CountRows() const { return int32(fRows.size()); }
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

	// While holding, rows appended at the end of the list join the shown rows without the view
	// hearing of them, until ShowHeldRows tells it of all of them at once: each time a list
	// view hears of new rows it lays out the whole list again, in time that grows with the
	// list. Any other change shows the held rows first. Off by default.
	void SetHolding(bool hold) { fHolding = hold; }
	void ShowHeldRows();
	int32 CountHeldRows() const { return int32(fShown.size()) - fViewRows; }

	// Full-list index <-> model index; an invalid index for a row that is not shown.
	QModelIndex IndexOf(int32 index) const;
	int32 FullIndexOf(const QModelIndex& index) const;
	bool IsShown(int32 index) const;
	bool IsExpanded(int32 index) const;
	bool HasChildren(int32 index) const;
	// The full-list index of the row's super-row, or -1 at the top level.
	int32 ParentOf(int32 index) const;
	QString TextOf(int32 index) const;
	// The longest shown row (rows under collapsed rows do not count), as outline level and
	// bytes, for the view's width.
	int32 WidestLevel() const;
	int32 WidestLength() const;
	// The most digits of a numbered row's number (shown or not), for the width of the numbers'
	// column.
	int32 WidestNumber() const { return fWidestNumber; }

	// Presentation: level-0 rows that have sub-rows (the files of a result list) are shown
	// emphasized, with an icon.
	void SetFonts(const QFont& rowFont, const QFont& emphasizedFont);
	void SetEmphasisIcon(const QIcon& icon) { fEmphasisIcon = icon; }

	QModelIndex index(int row, int column = 0,
	                  const QModelIndex& parent = QModelIndex()) const override;
	int rowCount(const QModelIndex& parent = QModelIndex()) const override;
	QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
	Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
	// The rows' UTF-8 texts, packed one after another in large blocks (converted when shown):
	// a million rows cost their bytes and a few blocks, not a million allocations. A text
	// that is replaced or removed stays until the store is packed anew.
	class TextStore {
	public:
		const char* Add(const char* data, int32 length);
		void Release(int32 length) { fUnused += size_t(length); }
		// Whether most of the store is texts that have gone.
		bool WantsPacking() const { return fUnused > kBlockSize && fUnused > fUsed - fUnused; }
		void Clear();

	private:
		static constexpr size_t kBlockSize = size_t(1) << 20;
		std::vector<std::unique_ptr<char[]>> fBlocks;
		size_t fLeft = 0; // free bytes at the end of the last block
		char* fNext = nullptr;
		size_t fUsed = 0;   // bytes handed out
		size_t fUnused = 0; // of those, bytes no row holds any more
	};

	// One row of the full list: 32 bytes besides its text.
	struct Row {
		const char* text = nullptr; // in fTexts
		int32 length = 0;
		int32 level = 0;
		int32 parent = -1; // full-list index of the super-row, -1 at the top level
		bool expanded = false;
		uint8 look = 0; // B_ROW_* flags
		TextRanges highlights;
	};

	const Row* RowAt(int32 index) const;
	QString TextOfRow(const Row& row) const { return QString::fromUtf8(row.text, row.length); }
	// Byte ranges of the text as (start, length) pairs in the characters of its QString.
	static QList<int> CharRanges(const Row& row);
	// The digits of the number the row's text starts with, when a colon or a dash follows them
	// (a line row's "12:" or "12-"); else 0.
	static int32 NumberDigits(const Row& row);
	bool HasChildrenAt(int32 index) const;
	bool KeepsParents(int32 minLevel, int32 nextIndex) const;
	// The place of the full-list index among the shown rows (the first at or after it).
	int32 ShownLowerBound(int32 flat) const;
	// The full-list index just past the row's sub-rows.
	int32 SubtreeEnd(int32 index) const;
	// Every row's super-row and the shown rows, worked out again from the levels and flags.
	void RelinkAll();
	void RebuildShown();
	void BeginReset();
	void EndReset();
	void RowChanged(int32 index);
	void NoteWidth(const Row& row) const;
	void NoteNumber(const Row& row);
	// The widest shown row: new shown rows widen it; rows hidden or changed make it be worked
	// out again from the shown rows when next asked.
	void NoteShown(const std::vector<int32>& rows);
	void UpdateWidest() const;
	void SetText(Row* row, const char* text, int32 length);
	// Packs the texts anew once most of the store has gone.
	void PackTexts();

	std::vector<Row> fRows;
	// The full-list indices of the shown rows, ascending.
	std::vector<int32> fShown;
	// How many of the shown rows the view knows of: the rest are held back.
	int32 fViewRows = 0;
	bool fHolding = false;
	TextStore fTexts;
	// While stale, a reset is open: the shown rows are worked out at the end of the batch.
	bool fStale = false;
	bool fInBatch = false;
	int32 fBatchExpansions = 0;
	mutable int32 fWidestLevel = 0;
	mutable int32 fWidestLength = 0;
	mutable bool fWidthStale = false;
	int32 fWidestNumber = 0;
	bool fHasFonts = false;
	QFont fRowFont;
	QFont fEmphasizedFont;
	QIcon fEmphasisIcon;
};
