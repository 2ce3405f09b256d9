#include "platform/server/OutlineModel.h"

#include <algorithm>

#include "platform/server/MainThread.h"

namespace {

int32 clamp_level(int32 level)
{
	return level < 0 ? 0 : level;
}

// More expansions than this in one batch are cheaper as one reset than one by one.
constexpr int32 kBatchExpansionLimit = 64;

} // namespace

QList<int> OutlineModel::RowText::CharRanges(const TextRanges& ranges) const
{
	// Only the rows in view are asked, a few dozen at a time: decoding each prefix is cheap
	// and counts exactly as ToQString decodes, invalid bytes included.
	auto chars = [this](int32 bytes) {
		bytes = std::clamp(bytes, 0, fSize);
		return int(QString::fromUtf8(fData.get(), bytes).size());
	};
	QList<int> result;
	for (int32 i = 0; i < ranges.Count(); i++) {
		const int start = chars(ranges.StartAt(i));
		const int end = chars(ranges.EndAt(i));
		if (end > start)
			result << start << end - start;
	}
	return result;
}

OutlineModel::OutlineModel(QObject* parent) : QAbstractListModel(parent)
{
	fRoot.level = -1;
	fRoot.expanded = true;
}

OutlineModel::~OutlineModel() = default;

void OutlineModel::SetFonts(const QFont& rowFont, const QFont& emphasizedFont)
{
	fHasFonts = true;
	fRowFont = rowFont;
	fEmphasizedFont = emphasizedFont;
	if (!fShown.empty())
		emit dataChanged(index(0), index(int(fShown.size()) - 1), {Qt::FontRole});
}

OutlineModel::Node* OutlineModel::NodeAt(int32 index) const
{
	return index >= 0 && index < CountRows() ? fFlat[size_t(index)] : nullptr;
}

QModelIndex OutlineModel::IndexOf(int32 full) const
{
	const Node* node = NodeAt(full);
	if (node == nullptr || node->shown < 0 || fStale)
		return QModelIndex();
	return index(node->shown);
}

int32 OutlineModel::FullIndexOf(const QModelIndex& modelIndex) const
{
	if (!modelIndex.isValid() || modelIndex.model() != this || fStale)
		return -1;
	const int row = modelIndex.row();
	if (row < 0 || size_t(row) >= fShown.size())
		return -1;
	return fShown[size_t(row)]->flat;
}

bool OutlineModel::IsShown(int32 index) const
{
	const Node* node = NodeAt(index);
	return node != nullptr && node->shown >= 0;
}

bool OutlineModel::IsExpanded(int32 index) const
{
	const Node* node = NodeAt(index);
	return node != nullptr && node->expanded;
}

bool OutlineModel::HasChildren(int32 index) const
{
	const Node* node = NodeAt(index);
	return node != nullptr && !node->children.empty();
}

int32 OutlineModel::LevelOf(int32 index) const
{
	const Node* node = NodeAt(index);
	return node != nullptr ? node->level : -1;
}

int32 OutlineModel::ParentOf(int32 index) const
{
	const Node* node = NodeAt(index);
	if (node == nullptr || node->parent == &fRoot)
		return -1;
	return node->parent->flat;
}

QString OutlineModel::TextOf(int32 index) const
{
	const Node* node = NodeAt(index);
	return node != nullptr ? node->text.ToQString() : QString();
}

// #pragma mark - structure

bool OutlineModel::KeepsParents(int32 minLevel, int32 nextIndex) const
{
	if (nextIndex >= CountRows())
		return true;
	return fFlat[size_t(nextIndex)]->level <= minLevel;
}

OutlineModel::Node* OutlineModel::ParentFor(int32 level, int32 before) const
{
	Node* node = before >= 0 ? fFlat[size_t(before)] : nullptr;
	while (node != nullptr && node->level >= level)
		node = node->parent;
	return node != nullptr ? node : const_cast<Node*>(&fRoot);
}

int32 OutlineModel::PositionFor(const Node* parent, int32 before) const
{
	if (before < 0)
		return 0;
	const Node* node = fFlat[size_t(before)];
	if (node == parent)
		return 0;
	while (node->parent != parent)
		node = node->parent;
	return node->row + 1;
}

void OutlineModel::Renumber(Node* parent, int32 fromRow)
{
	for (size_t row = size_t(fromRow); row < parent->children.size(); row++)
		parent->children[row]->row = int32(row);
}

void OutlineModel::RenumberFlat(int32 from)
{
	for (size_t index = size_t(from); index < fFlat.size(); index++)
		fFlat[index]->flat = int32(index);
}

void OutlineModel::RenumberShown(int32 from)
{
	for (size_t index = size_t(from); index < fShown.size(); index++)
		fShown[index]->shown = int32(index);
}

int32 OutlineModel::ShownLowerBound(int32 flat) const
{
	auto it = std::lower_bound(fShown.begin(), fShown.end(), flat,
	                           [](const Node* node, int32 value) { return node->flat < value; });
	return int32(it - fShown.begin());
}

bool OutlineModel::AncestorsExpanded(const Node* node) const
{
	for (const Node* parent = node->parent; parent != nullptr && parent != &fRoot;
	     parent = parent->parent) {
		if (!parent->expanded)
			return false;
	}
	return true;
}

int32 OutlineModel::SubtreeEnd(const Node* node) const
{
	int32 end = node->flat + 1;
	while (end < CountRows() && fFlat[size_t(end)]->level > node->level)
		end++;
	return end;
}

void OutlineModel::NoteWidth(const Node* node)
{
	if (node->level * 4 + node->text.Size() > fWidestLevel * 4 + fWidestLength) {
		fWidestLevel = node->level;
		fWidestLength = node->text.Size();
	}
}

void OutlineModel::RowChanged(const Node* node)
{
	if (fStale || node == nullptr || node == &fRoot || node->shown < 0)
		return;
	const QModelIndex modelIndex = index(node->shown);
	emit dataChanged(modelIndex, modelIndex);
}

void OutlineModel::BeginReset()
{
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

void OutlineModel::RebuildShown()
{
	// Every row of the full list gets its place anew; rows that have gone are not touched.
	fShown.clear();
	int32 hideAbove = INT32_MAX; // rows deeper than this lie under a collapsed row
	for (Node* node : fFlat) {
		if (node->level > hideAbove) {
			node->shown = -1;
			continue;
		}
		hideAbove = node->expanded ? INT32_MAX : node->level;
		node->shown = int32(fShown.size());
		fShown.push_back(node);
	}
}

void OutlineModel::InsertRows(int32 index, std::deque<DisplayRow> rows)
{
	MainThread::AssertCurrent("OutlineModel::InsertRows");
	if (rows.empty())
		return;
	index = std::clamp(index, 0, CountRows());

	NodeList nodes;
	nodes.reserve(rows.size());
	int32 minLevel = INT32_MAX;
	// Each row of the batch goes as soon as its node is made, so that a large batch and its
	// nodes never hold every text twice at once.
	while (!rows.empty()) {
		DisplayRow& row = rows.front();
		auto node = std::make_unique<Node>();
		node->text.Assign(row.text.String(), row.text.Length());
		node->highlights = std::move(row.highlights);
		node->level = clamp_level(row.level);
		node->expanded = row.expanded;
		minLevel = std::min(minLevel, node->level);
		NoteWidth(node.get());
		nodes.push_back(std::move(node));
		rows.pop_front();
	}

	if (!KeepsParents(minLevel, index)) {
		// Rows below the block would change their super-row: build the tree again.
		BeginReset();
		NodeList all = TakeAll();
		all.insert(all.begin() + index, std::make_move_iterator(nodes.begin()),
		           std::make_move_iterator(nodes.end()));
		Relink(std::move(all));
		EndReset();
		return;
	}

	std::vector<Node*> block;
	block.reserve(nodes.size());
	for (const auto& node : nodes)
		block.push_back(node.get());
	fFlat.insert(fFlat.begin() + index, block.begin(), block.end());
	RenumberFlat(index);

	// Rows of one level that follow each other are siblings: link them as one group.
	std::vector<Node*> gainedChildren;
	size_t start = 0;
	while (start < nodes.size()) {
		size_t end = start + 1;
		while (end < nodes.size() && nodes[end]->level == nodes[start]->level)
			end++;
		const int32 before = index + int32(start) - 1;
		Node* parent = ParentFor(nodes[start]->level, before);
		const int32 position = PositionFor(parent, before);
		if (parent != &fRoot && parent->children.empty() && parent->flat < index)
			gainedChildren.push_back(parent);
		for (size_t i = start; i < end; i++)
			nodes[i]->parent = parent;
		parent->children.insert(parent->children.begin() + position,
		                        std::make_move_iterator(nodes.begin() + start),
		                        std::make_move_iterator(nodes.begin() + end));
		Renumber(parent, position);
		start = end;
	}
	if (fStale)
		return;

	// The block's shown rows are those under expanded rows only; in the shown list they
	// stand together, where the block starts.
	constexpr int32 kShownSoon = -2;
	std::vector<Node*> shown;
	shown.reserve(block.size());
	for (Node* node : block) {
		const Node* parent = node->parent;
		if (parent == &fRoot || (parent->expanded && parent->shown != -1)) {
			node->shown = kShownSoon;
			shown.push_back(node);
		}
	}
	if (!shown.empty()) {
		const int32 at = ShownLowerBound(index);
		beginInsertRows(QModelIndex(), at, at + int32(shown.size()) - 1);
		fShown.insert(fShown.begin() + at, shown.begin(), shown.end());
		RenumberShown(at);
		endInsertRows();
	}
	// Their arrows appear.
	for (Node* parent : gainedChildren)
		RowChanged(parent);
}

void OutlineModel::RemoveRows(int32 index, int32 count)
{
	MainThread::AssertCurrent("OutlineModel::RemoveRows");
	if (index < 0 || count <= 0 || index >= CountRows())
		return;
	count = std::min(count, CountRows() - index);
	if (index == 0 && count == CountRows()) {
		Clear();
		return;
	}

	int32 minLevel = INT32_MAX;
	for (int32 i = index; i < index + count; i++)
		minLevel = std::min(minLevel, fFlat[size_t(i)]->level);
	if (!KeepsParents(minLevel, index + count)) {
		BeginReset();
		NodeList all = TakeAll();
		all.erase(all.begin() + index, all.begin() + index + count);
		Relink(std::move(all));
		EndReset();
		return;
	}

	if (!fStale) {
		const int32 first = ShownLowerBound(index);
		const int32 last = ShownLowerBound(index + count);
		if (last > first) {
			beginRemoveRows(QModelIndex(), first, last - 1);
			for (int32 i = first; i < last; i++)
				fShown[size_t(i)]->shown = -1;
			fShown.erase(fShown.begin() + first, fShown.begin() + last);
			RenumberShown(first);
			endRemoveRows();
		}
	}

	// The block is made of whole subtrees; their roots are the rows whose parent lies above
	// it. Unlink them group by group, from the last, so earlier rows keep their place.
	std::vector<Node*> tops;
	for (int32 i = index; i < index + count; i++) {
		Node* node = fFlat[size_t(i)];
		if (node->parent == &fRoot || node->parent->flat < index)
			tops.push_back(node);
	}
	fFlat.erase(fFlat.begin() + index, fFlat.begin() + index + count);
	std::vector<Node*> lostChildren;
	size_t end = tops.size();
	while (end > 0) {
		size_t start = end - 1;
		while (start > 0 && tops[start - 1]->parent == tops[end - 1]->parent)
			start--;
		Node* parent = tops[start]->parent;
		const int32 first = tops[start]->row;
		const int32 last = tops[end - 1]->row;
		parent->children.erase(parent->children.begin() + first,
		                       parent->children.begin() + last + 1);
		Renumber(parent, first);
		if (parent != &fRoot && parent->children.empty())
			lostChildren.push_back(parent);
		end = start;
	}
	RenumberFlat(index);
	for (Node* parent : lostChildren)
		RowChanged(parent);
}

void OutlineModel::ChangeRow(int32 index, const DisplayRow& row)
{
	MainThread::AssertCurrent("OutlineModel::ChangeRow");
	Node* node = NodeAt(index);
	if (node == nullptr)
		return;
	if (clamp_level(row.level) != node->level) {
		// A new level moves rows between super-rows.
		BeginReset();
		NodeList all = TakeAll();
		all[size_t(index)]->level = clamp_level(row.level);
		all[size_t(index)]->text.Assign(row.text.String(), row.text.Length());
		all[size_t(index)]->highlights = row.highlights;
		all[size_t(index)]->expanded = row.expanded;
		Relink(std::move(all));
		EndReset();
		return;
	}
	if (!node->text.Equals(row.text.String(), row.text.Length()) ||
	    node->highlights != row.highlights) {
		node->text.Assign(row.text.String(), row.text.Length());
		node->highlights = row.highlights;
		NoteWidth(node);
		RowChanged(node);
	}
	SetExpanded(index, row.expanded);
}

void OutlineModel::SetExpanded(int32 index, bool expanded)
{
	Node* node = NodeAt(index);
	if (node == nullptr || node->expanded == expanded)
		return;
	node->expanded = expanded;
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
	if (node->children.empty() || node->shown < 0) {
		RowChanged(node);
		return;
	}
	const int32 end = SubtreeEnd(node);
	if (expanded) {
		std::vector<Node*> shown;
		int32 hideAbove = INT32_MAX;
		for (int32 i = node->flat + 1; i < end; i++) {
			Node* row = fFlat[size_t(i)];
			if (row->level > hideAbove)
				continue;
			hideAbove = row->expanded ? INT32_MAX : row->level;
			shown.push_back(row);
		}
		if (!shown.empty()) {
			const int32 at = node->shown + 1;
			beginInsertRows(QModelIndex(), at, at + int32(shown.size()) - 1);
			fShown.insert(fShown.begin() + at, shown.begin(), shown.end());
			RenumberShown(at);
			endInsertRows();
		}
	} else {
		const int32 first = node->shown + 1;
		const int32 last = ShownLowerBound(end);
		if (last > first) {
			beginRemoveRows(QModelIndex(), first, last - 1);
			for (int32 i = first; i < last; i++)
				fShown[size_t(i)]->shown = -1;
			fShown.erase(fShown.begin() + first, fShown.begin() + last);
			RenumberShown(first);
			endRemoveRows();
		}
	}
	RowChanged(node);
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
	fStale = false;
	RebuildShown();
	endResetModel();
	return true;
}

void OutlineModel::Clear()
{
	MainThread::AssertCurrent("OutlineModel::Clear");
	if (fFlat.empty())
		return;
	BeginReset();
	fFlat.clear();
	fShown.clear();
	fRoot.children.clear();
	fWidestLevel = 0;
	fWidestLength = 0;
	EndReset();
}

OutlineModel::NodeList OutlineModel::TakeAll()
{
	NodeList all;
	all.reserve(fFlat.size());
	// Pre-order is full-list order; an explicit stack keeps deep outlines off the call stack.
	std::vector<std::pair<Node*, size_t>> stack{{&fRoot, 0}};
	while (!stack.empty()) {
		auto& [node, next] = stack.back();
		if (next == node->children.size()) {
			node->children.clear();
			stack.pop_back();
			continue;
		}
		std::unique_ptr<Node>& child = node->children[next++];
		Node* raw = child.get();
		all.push_back(std::move(child));
		stack.emplace_back(raw, 0);
	}
	return all;
}

void OutlineModel::Relink(NodeList nodes)
{
	fFlat.clear();
	fFlat.reserve(nodes.size());
	fRoot.children.clear();
	for (auto& owned : nodes) {
		Node* node = owned.get();
		node->children.clear();
		node->flat = int32(fFlat.size());
		Node* parent = ParentFor(node->level, int32(fFlat.size()) - 1);
		node->parent = parent;
		node->row = int32(parent->children.size());
		parent->children.push_back(std::move(owned));
		fFlat.push_back(node);
	}
}

// #pragma mark - the list the view shows

int OutlineModel::rowCount(const QModelIndex& parent) const
{
	if (parent.isValid() || fStale)
		return 0;
	return int(fShown.size());
}

QVariant OutlineModel::data(const QModelIndex& modelIndex, int role) const
{
	if (!modelIndex.isValid() || fStale || size_t(modelIndex.row()) >= fShown.size())
		return QVariant();
	const Node* node = fShown[size_t(modelIndex.row())];
	const bool emphasized = node->level == 0 && !node->children.empty();
	switch (role) {
	case Qt::DisplayRole:
	case Qt::ToolTipRole:
		return node->text.ToQString();
	case Qt::FontRole:
		if (!fHasFonts)
			return QVariant();
		return emphasized ? fEmphasizedFont : fRowFont;
	case Qt::DecorationRole:
		if (emphasized && !fEmphasisIcon.isNull())
			return fEmphasisIcon;
		return QVariant();
	case LevelRole:
		return int(node->level);
	case HasChildrenRole:
		return !node->children.empty();
	case ExpandedRole:
		return node->expanded;
	case HighlightsRole:
		if (node->highlights.IsEmpty())
			return QVariant();
		return QVariant::fromValue(node->text.CharRanges(node->highlights));
	default:
		return QVariant();
	}
}

Qt::ItemFlags OutlineModel::flags(const QModelIndex& modelIndex) const
{
	if (!modelIndex.isValid())
		return Qt::NoItemFlags;
	return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
