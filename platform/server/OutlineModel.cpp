#include "platform/server/OutlineModel.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/server/MainThread.h"

namespace {

int32 clamp_level(int32 level)
{
	return level < 0 ? 0 : level;
}

// More expansions than this in one batch are cheaper as one reset than one by one.
constexpr int32 kBatchExpansionLimit = 64;

} // namespace

// #pragma mark - texts

const char* OutlineModel::TextStore::Add(const char* data, int32 length)
{
	if (length <= 0)
		return nullptr;
	const size_t size = size_t(length);
	if (size > fLeft) {
		// A text too long to share a block gets one of its own, before the one being
		// filled, which goes on taking the short ones.
		if (size > kBlockSize / 4) {
			auto block = std::make_unique<char[]>(size);
			memcpy(block.get(), data, size);
			const char* text = block.get();
			fBlocks.insert(fBlocks.end() - (fBlocks.empty() ? 0 : 1), std::move(block));
			fUsed += size;
			return text;
		}
		fBlocks.push_back(std::make_unique<char[]>(kBlockSize));
		fNext = fBlocks.back().get();
		fLeft = kBlockSize;
	}
	memcpy(fNext, data, size);
	const char* text = fNext;
	fNext += size;
	fLeft -= size;
	fUsed += size;
	return text;
}

void OutlineModel::TextStore::Clear()
{
	fBlocks.clear();
	fLeft = 0;
	fNext = nullptr;
	fUsed = 0;
	fUnused = 0;
}

QList<int> OutlineModel::CharRanges(const Row& row)
{
	// Only the rows in view are asked, a few dozen at a time: decoding each prefix is cheap
	// and counts exactly as the text is decoded for display, invalid bytes included.
	auto chars = [&row](int32 bytes) {
		bytes = std::clamp(bytes, 0, row.length);
		return int(QString::fromUtf8(row.text, bytes).size());
	};
	QList<int> result;
	for (int32 i = 0; i < row.highlights.Count(); i++) {
		const int start = chars(row.highlights.StartAt(i));
		const int end = chars(row.highlights.EndAt(i));
		if (end > start)
			result << start << end - start;
	}
	return result;
}

void OutlineModel::SetText(Row* row, const char* text, int32 length)
{
	fTexts.Release(row->length);
	row->text = fTexts.Add(text, length);
	row->length = length > 0 ? length : 0;
}

void OutlineModel::PackTexts()
{
	if (!fTexts.WantsPacking())
		return;
	TextStore packed;
	for (Row& row : fRows)
		row.text = packed.Add(row.text, row.length);
	fTexts = std::move(packed);
}

// #pragma mark - rows

OutlineModel::OutlineModel(QObject* parent) : QAbstractListModel(parent)
{
}

OutlineModel::~OutlineModel() = default;

void OutlineModel::SetFonts(const QFont& rowFont, const QFont& emphasizedFont)
{
	fHasFonts = true;
	fRowFont = rowFont;
	fEmphasizedFont = emphasizedFont;
	if (fViewRows > 0)
		emit dataChanged(index(0), index(fViewRows - 1), {Qt::FontRole});
}

const OutlineModel::Row* OutlineModel::RowAt(int32 index) const
{
	return index >= 0 && index < CountRows() ? &fRows[size_t(index)] : nullptr;
}

int32 OutlineModel::ShownLowerBound(int32 flat) const
{
	return int32(std::lower_bound(fShown.begin(), fShown.end(), flat) - fShown.begin());
}

QModelIndex OutlineModel::IndexOf(int32 full) const
{
	if (fStale || RowAt(full) == nullptr)
		return QModelIndex();
	const int32 at = ShownLowerBound(full);
	if (at >= int32(fShown.size()) || fShown[size_t(at)] != full)
		return QModelIndex();
	return index(at);
}

int32 OutlineModel::FullIndexOf(const QModelIndex& modelIndex) const
{
	if (!modelIndex.isValid() || modelIndex.model() != this || fStale)
		return -1;
	const int row = modelIndex.row();
	if (row < 0 || row >= fViewRows)
		return -1;
	return fShown[size_t(row)];
}

bool OutlineModel::IsShown(int32 index) const
{
	if (RowAt(index) == nullptr)
		return false;
	const int32 at = ShownLowerBound(index);
	return at < int32(fShown.size()) && fShown[size_t(at)] == index;
}

bool OutlineModel::IsExpanded(int32 index) const
{
	const Row* row = RowAt(index);
	return row != nullptr && row->expanded;
}

bool OutlineModel::HasChildrenAt(int32 index) const
{
	return index >= 0 && index + 1 < CountRows() &&
	       fRows[size_t(index + 1)].level > fRows[size_t(index)].level;
}

bool OutlineModel::HasChildren(int32 index) const
{
	return HasChildrenAt(index);
}

int32 OutlineModel::ParentOf(int32 index) const
{
	const Row* row = RowAt(index);
	return row != nullptr ? row->parent : -1;
}

QString OutlineModel::TextOf(int32 index) const
{
	const Row* row = RowAt(index);
	return row != nullptr ? TextOfRow(*row) : QString();
}

// #pragma mark - structure

bool OutlineModel::KeepsParents(int32 minLevel, int32 nextIndex) const
{
	if (nextIndex >= CountRows())
		return true;
	return fRows[size_t(nextIndex)].level <= minLevel;
}

int32 OutlineModel::SubtreeEnd(int32 index) const
{
	const int32 level = fRows[size_t(index)].level;
	int32 end = index + 1;
	while (end < CountRows() && fRows[size_t(end)].level > level)
		end++;
	return end;
}

int32 OutlineModel::NumberDigits(const Row& row)
{
	// A line number has a few digits; a run of thousands is no number grep printed.
	constexpr int32 kMaxDigits = 20;
	int32 digits = 0;
	while (digits < row.length && digits <= kMaxDigits && row.text[digits] >= '0' &&
	       row.text[digits] <= '9')
		digits++;
	if (digits == 0 || digits > kMaxDigits || digits >= row.length ||
	    (row.text[digits] != ':' && row.text[digits] != '-'))
		return 0;
	return digits;
}

void OutlineModel::NoteNumber(const Row& row)
{
	if ((row.look & B_ROW_NUMBERED) != 0)
		fWidestNumber = std::max(fWidestNumber, NumberDigits(row));
}

void OutlineModel::NoteWidth(const Row& row) const
{
	if (row.level * 4 + row.length > fWidestLevel * 4 + fWidestLength) {
		fWidestLevel = row.level;
		fWidestLength = row.length;
	}
}

void OutlineModel::NoteShown(const std::vector<int32>& rows)
{
	if (fWidthStale)
		return;
	for (int32 index : rows)
		NoteWidth(fRows[size_t(index)]);
}

void OutlineModel::UpdateWidest() const
{
	if (!fWidthStale)
		return;
	fWidthStale = false;
	fWidestLevel = 0;
	fWidestLength = 0;
	for (int32 index : fShown)
		NoteWidth(fRows[size_t(index)]);
}

int32 OutlineModel::WidestLevel() const
{
	UpdateWidest();
	return fWidestLevel;
}

int32 OutlineModel::WidestLength() const
{
	UpdateWidest();
	return fWidestLength;
}

void OutlineModel::RowChanged(int32 index)
{
	if (fStale)
		return;
	const QModelIndex modelIndex = IndexOf(index);
	if (modelIndex.isValid())
		emit dataChanged(modelIndex, modelIndex);
}

void OutlineModel::BeginReset()
{
	// When stale, SetExpanded has already begun a reset that EndBatch will end, so none is nested
	// here or in EndReset.
	if (!fStale)
		beginResetModel();
}

void OutlineModel::EndReset()
{
	if (fStale)
		return;
	RebuildShown();
	endResetModel();
}

void OutlineModel::ShowHeldRows()
{
	if (fStale || fViewRows >= int32(fShown.size()))
		return;
	beginInsertRows(QModelIndex(), fViewRows, int32(fShown.size()) - 1);
	fViewRows = int32(fShown.size());
	endInsertRows();
}

void OutlineModel::RelinkAll()
{
	// The rows still open above the current one, innermost last.
	std::vector<int32> open;
	for (int32 i = 0; i < CountRows(); i++) {
		Row& row = fRows[size_t(i)];
		while (!open.empty() && fRows[size_t(open.back())].level >= row.level)
			open.pop_back();
		row.parent = open.empty() ? -1 : open.back();
		open.push_back(i);
	}
}

void OutlineModel::RebuildShown()
{
	fShown.clear();
	fViewRows = 0;
	fWidthStale = true;
	int32 hideAbove = INT32_MAX; // rows deeper than this lie under a collapsed row
	for (int32 i = 0; i < CountRows(); i++) {
		const Row& row = fRows[size_t(i)];
		if (row.level > hideAbove)
			continue;
		hideAbove = row.expanded ? INT32_MAX : row.level;
		fShown.push_back(i);
	}
	fViewRows = int32(fShown.size());
}

void OutlineModel::InsertRows(int32 index, std::deque<DisplayRow> rows)
{
	MainThread::AssertCurrent("OutlineModel::InsertRows");
	if (rows.empty())
		return;
	index = std::clamp(index, 0, CountRows());
	const int32 count = int32(rows.size());
	// Only rows appended at the end wait to be shown: any other insert moves shown rows.
	const bool holding = fHolding && index == CountRows();
	if (!holding)
		ShowHeldRows();

	std::vector<Row> block;
	block.reserve(rows.size());
	int32 minLevel = INT32_MAX;
	// Each row of the batch goes as soon as its text is stored, so that a large batch never
	// holds every text twice at once.
	while (!rows.empty()) {
		DisplayRow& display = rows.front();
		Row row;
		row.text = fTexts.Add(display.text.String(), display.text.Length());
		row.length = display.text.Length();
		row.highlights = std::move(display.highlights);
		row.level = clamp_level(display.level);
		row.expanded = display.expanded;
		row.look = display.look;
		minLevel = std::min(minLevel, row.level);
		NoteNumber(row);
		block.push_back(std::move(row));
		rows.pop_front();
	}

	if (!KeepsParents(minLevel, index)) {
		// Rows below the block would change their super-row: link every row again.
		BeginReset();
		fRows.insert(fRows.begin() + index, std::make_move_iterator(block.begin()),
		             std::make_move_iterator(block.end()));
		RelinkAll();
		EndReset();
		return;
	}

	// The rows above that the block's rows may belong to: the row before it and its
	// super-rows, innermost last; the block's own rows join them as they come.
	std::vector<int32> open;
	for (int32 above = index - 1; above >= 0; above = fRows[size_t(above)].parent)
		open.push_back(above);
	std::reverse(open.begin(), open.end());
	const bool hadChildren = HasChildrenAt(index - 1);
	std::vector<int32> gainedChildren;
	for (int32 i = 0; i < count; i++) {
		Row& row = block[size_t(i)];
		auto level_of = [&](int32 at) {
			return at < index ? fRows[size_t(at)].level : block[size_t(at - index)].level;
		};
		while (!open.empty() && level_of(open.back()) >= row.level)
			open.pop_back();
		row.parent = open.empty() ? -1 : open.back();
		// A row above that had no sub-rows gets its arrow: only the row just before the block
		// can be one (any higher one has that row below it already).
		if (row.parent == index - 1 && row.parent >= 0 && !hadChildren &&
		    (gainedChildren.empty() || gainedChildren.back() != row.parent))
			gainedChildren.push_back(row.parent);
		open.push_back(index + i);
	}
	// The rows below move down; those that belong to a row below move with it.
	for (size_t i = size_t(index); i < fRows.size(); i++) {
		if (fRows[i].parent >= index)
			fRows[i].parent += count;
	}

	// Which of the block's rows are shown: those whose super-row is shown and expanded.
	std::vector<int32> shown;
	if (!fStale) {
		std::vector<char> visible(size_t(count), 0);
		for (int32 i = 0; i < count; i++) {
			const int32 parent = block[size_t(i)].parent;
			bool parentOpen;
			if (parent < 0)
				parentOpen = true;
			else if (parent < index)
				parentOpen = fRows[size_t(parent)].expanded && IsShown(parent);
			else
				parentOpen =
				    visible[size_t(parent - index)] != 0 && block[size_t(parent - index)].expanded;
			visible[size_t(i)] = parentOpen ? 1 : 0;
			if (parentOpen)
				shown.push_back(index + i);
		}
	}
	fRows.insert(fRows.begin() + index, std::make_move_iterator(block.begin()),
	             std::make_move_iterator(block.end()));
	if (fStale)
		return;

	const int32 at = ShownLowerBound(index);
	for (size_t i = size_t(at); i < fShown.size(); i++)
		fShown[i] += count;
	if (holding) {
		fShown.insert(fShown.end(), shown.begin(), shown.end());
		NoteShown(shown);
	} else if (!shown.empty()) {
		beginInsertRows(QModelIndex(), at, at + int32(shown.size()) - 1);
		fShown.insert(fShown.begin() + at, shown.begin(), shown.end());
		fViewRows += int32(shown.size());
		NoteShown(shown);
		endInsertRows();
	}
	// Their arrows appear.
	for (int32 parent : gainedChildren)
		RowChanged(parent);
}

void OutlineModel::RemoveRows(int32 index, int32 count)
{
	MainThread::AssertCurrent("OutlineModel::RemoveRows");
	if (index < 0 || count <= 0 || index >= CountRows())
		return;
	count = std::min(count, CountRows() - index);
	ShowHeldRows();
	if (index == 0 && count == CountRows()) {
		Clear();
		return;
	}

	int32 minLevel = INT32_MAX;
	for (int32 i = index; i < index + count; i++) {
		minLevel = std::min(minLevel, fRows[size_t(i)].level);
		fTexts.Release(fRows[size_t(i)].length);
	}
	if (!KeepsParents(minLevel, index + count)) {
		BeginReset();
		fRows.erase(fRows.begin() + index, fRows.begin() + index + count);
		RelinkAll();
		PackTexts();
		EndReset();
		return;
	}

	// The block is made of whole subtrees: the rows below it belong to rows outside it.
	const int32 above = fRows[size_t(index)].parent;
	const int32 first = ShownLowerBound(index);
	const int32 last = ShownLowerBound(index + count);
	const bool tell = !fStale && last > first;
	if (tell)
		beginRemoveRows(QModelIndex(), first, last - 1);
	fShown.erase(fShown.begin() + first, fShown.begin() + last);
	if (!fStale)
		fViewRows = int32(fShown.size());
	fWidthStale = true;
	for (size_t i = size_t(first); i < fShown.size(); i++)
		fShown[i] -= count;
	fRows.erase(fRows.begin() + index, fRows.begin() + index + count);
	for (size_t i = size_t(index); i < fRows.size(); i++) {
		if (fRows[i].parent >= index)
			fRows[i].parent -= count;
	}
	if (tell)
		endRemoveRows();
	PackTexts();
	// The row the block belonged to may have lost its last sub-row, and its arrow.
	if (above >= 0 && !HasChildrenAt(above))
		RowChanged(above);
}

void OutlineModel::ChangeRow(int32 index, const DisplayRow& display)
{
	MainThread::AssertCurrent("OutlineModel::ChangeRow");
	if (RowAt(index) == nullptr)
		return;
	ShowHeldRows();
	Row& row = fRows[size_t(index)];
	if (clamp_level(display.level) != row.level) {
		// A new level moves rows between super-rows.
		BeginReset();
		row.level = clamp_level(display.level);
		SetText(&row, display.text.String(), display.text.Length());
		row.highlights = display.highlights;
		row.expanded = display.expanded;
		row.look = display.look;
		NoteNumber(row);
		fWidthStale = true;
		RelinkAll();
		EndReset();
		return;
	}
	if (row.length != display.text.Length() ||
	    (row.length > 0 && memcmp(row.text, display.text.String(), size_t(row.length)) != 0) ||
	    row.highlights != display.highlights || row.look != display.look) {
		SetText(&row, display.text.String(), display.text.Length());
		row.highlights = display.highlights;
		row.look = display.look;
		NoteNumber(row);
		fWidthStale = true;
		RowChanged(index);
		PackTexts();
	}
	SetExpanded(index, display.expanded);
}

void OutlineModel::SetExpanded(int32 index, bool expanded)
{
	if (RowAt(index) == nullptr || fRows[size_t(index)].expanded == expanded)
		return;
	ShowHeldRows();
	fRows[size_t(index)].expanded = expanded;
	if (fStale)
		return;
	if (fInBatch && ++fBatchExpansions > kBatchExpansionLimit) {
		// Many rows open or close at once (all files at the user's request): work the shown
		// rows out once, when the batch ends.
		if (onBeforeBatchReset)
			onBeforeBatchReset();
		beginResetModel();
		fStale = true;
		return;
	}
	if (!HasChildrenAt(index) || !IsShown(index)) {
		RowChanged(index);
		return;
	}
	const int32 end = SubtreeEnd(index);
	const int32 at = ShownLowerBound(index) + 1;
	if (expanded) {
		std::vector<int32> shown;
		int32 hideAbove = INT32_MAX;
		for (int32 i = index + 1; i < end; i++) {
			const Row& row = fRows[size_t(i)];
			if (row.level > hideAbove)
				continue;
			hideAbove = row.expanded ? INT32_MAX : row.level;
			shown.push_back(i);
		}
		if (!shown.empty()) {
			beginInsertRows(QModelIndex(), at, at + int32(shown.size()) - 1);
			fShown.insert(fShown.begin() + at, shown.begin(), shown.end());
			fViewRows += int32(shown.size());
			NoteShown(shown);
			endInsertRows();
		}
	} else {
		const int32 last = ShownLowerBound(end);
		if (last > at) {
			beginRemoveRows(QModelIndex(), at, last - 1);
			fShown.erase(fShown.begin() + at, fShown.begin() + last);
			fViewRows -= last - at;
			fWidthStale = true;
			endRemoveRows();
		}
	}
	RowChanged(index);
}

void OutlineModel::BeginBatch()
{
	fInBatch = true;
	fBatchExpansions = 0;
}

bool OutlineModel::EndBatch()
{
	fInBatch = false;
	fBatchExpansions = 0;
	if (!fStale)
		return false;
	// Cleared before endResetModel, because views query the model in response and would otherwise
	// be told it has no rows.
	fStale = false;
	RebuildShown();
	endResetModel();
	return true;
}

void OutlineModel::Clear()
{
	MainThread::AssertCurrent("OutlineModel::Clear");
	if (fRows.empty())
		return;
	BeginReset();
	// The memory goes back at once: a list of a million rows is emptied for the next search.
	std::vector<Row>().swap(fRows);
	std::vector<int32>().swap(fShown);
	fViewRows = 0;
	fTexts.Clear();
	fWidestLevel = 0;
	fWidestLength = 0;
	fWidestNumber = 0;
	fWidthStale = false;
	EndReset();
}

// #pragma mark - the list the view shows

QModelIndex OutlineModel::index(int row, int column, const QModelIndex& parent) const
{
	// Asked for every row each time the view lays the list out: kept short.
	if (row < 0 || column != 0 || row >= rowCount(parent))
		return QModelIndex();
	return createIndex(row, column);
}

int OutlineModel::rowCount(const QModelIndex& parent) const
{
	if (parent.isValid() || fStale)
		return 0;
	return fViewRows;
}

QVariant OutlineModel::data(const QModelIndex& modelIndex, int role) const
{
	if (!modelIndex.isValid() || fStale || modelIndex.row() >= fViewRows)
		return QVariant();
	const int32 full = fShown[size_t(modelIndex.row())];
	const Row& row = fRows[size_t(full)];
	const bool emphasized = row.level == 0 && HasChildrenAt(full);
	switch (role) {
	case Qt::DisplayRole:
	case Qt::ToolTipRole:
		return TextOfRow(row);
	case Qt::FontRole:
		if (!fHasFonts)
			return QVariant();
		return emphasized ? fEmphasizedFont : fRowFont;
	case Qt::DecorationRole:
		if (emphasized && !fEmphasisIcon.isNull())
			return fEmphasisIcon;
		return QVariant();
	case LevelRole:
		return int(row.level);
	case HasChildrenRole:
		return HasChildrenAt(full);
	case ExpandedRole:
		return row.expanded;
	case HighlightsRole:
		if (row.highlights.IsEmpty())
			return QVariant();
		return QVariant::fromValue(CharRanges(row));
	case LookRole:
		return int(row.look);
	case NumberRole:
		return (row.look & B_ROW_NUMBERED) != 0 ? int(NumberDigits(row)) : 0;
	default:
		return QVariant();
	}
}

Qt::ItemFlags OutlineModel::flags(const QModelIndex& modelIndex) const
{
	if (!modelIndex.isValid())
		return Qt::NoItemFlags;
	// The view sees a plain list; nesting reaches it only through LevelRole, HasChildrenRole and
	// ExpandedRole.
	return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
