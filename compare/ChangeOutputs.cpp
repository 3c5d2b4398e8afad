/*
 * Turns a finished comparison into output for programs: name-status fields or JSON lines. Both
 * writers walk the changes in the comparison's order and append to the caller's buffer, testing
 * its size after each complete change, so a flush never splits a record. A move is the case that
 * needs both snapshots for its paths, the old one from Before() and the new one from After().
 */
#include "ChangeOutputs.h"

#include <cinttypes>
#include <cstdio>

#include "JsonText.h"

namespace {

bool NeedsQuotes(std::string_view path)
{
	for (char c : path) {
		// Where char is signed, the bytes of a UTF-8 letter are negative and would pass as below
		// 0x20; unsigned, they stay at 0x80 or more and need no quotes.
		unsigned char byte = static_cast<unsigned char>(c);
		if (byte < 0x20 || byte == 0x7f || c == '"' || c == '\\')
			return true;
	}
	return false;
}

// As git quotes a path it cannot show bare: C escapes in double quotes.
void AppendQuotedPath(std::string& out, std::string_view path)
{
	if (!NeedsQuotes(path)) {
		out += path;
		return;
	}
	out += '"';
	for (char c : path) {
		unsigned char byte = static_cast<unsigned char>(c);
		switch (c) {
			case '"':
				out += "\\\"";
				// Continues the loop over the path, not the switch, so the byte is not appended a
				// second time below.
				continue;
			case '\\':
				out += "\\\\";
				continue;
			case '\n':
				out += "\\n";
				continue;
			case '\t':
				out += "\\t";
				continue;
			default:
				break;
		}
		if (byte < 0x20 || byte == 0x7f) {
			char escape[8];
			// Always three octal digits, so a digit that follows in the path is not read as part
			// of the escape: byte 1 before "2" gives \0012.
			snprintf(escape, sizeof(escape), "\\%03o", byte);
			out += escape;
		} else {
			out += c;
		}
	}
	out += '"';
}

// `end` counts only without `nulTerminated`; a path cannot contain a NUL, so the raw form stays
// unambiguous even with tabs or line feeds in it.
void AppendField(std::string& out, std::string_view path, bool nulTerminated, char end)
{
	if (nulTerminated)
		out += path;
	else
		AppendQuotedPath(out, path);
	out += nulTerminated ? '\0' : end;
}

// Starts with a comma, so the object in `out` must already hold a member.
void AppendSide(std::string& out, const char* name, const Snapshot& side,
	const SnapshotEntry& entry)
{
	out += ",\"";
	out += name;
	out += "\":{\"type\":\"";
	out += entry.Has(SnapshotEntry::kVagueType) ? "unknown" : KindName(entry.type);
	out += '"';
	if (entry.type != EntryKind::kDirectory && entry.Has(SnapshotEntry::kHasSize)) {
		if (side.sizePrecision == SizePrecision::kBytes) {
			out += ",\"size\":";
			AppendJsonNumber(out, entry.size);
		} else {
			out += ",\"size_text\":";
			AppendJsonString(out, ListingSizeText(side, entry), JsonBytes::kReplaceInvalid);
		}
	}
	if (entry.Has(SnapshotEntry::kHasTime)) {
		switch (side.timePrecision) {
			case TimePrecision::kNanoseconds: {
				out += ",\"mtime_ns\":";
				char digits[kMostNanosecondsBytes];
				char* end = PutNanoseconds(digits,
					FileTime {entry.modificationTime, entry.modificationNanoseconds});
				out.append(digits, end);
				break;
			}
			case TimePrecision::kSeconds:
				out += ",\"mtime_s\":";
				AppendJsonNumber(out, entry.modificationTime);
				break;
			case TimePrecision::kLocalText:
				out += ",\"mtime_text\":";
				AppendJsonString(out, TimeTextOf(side, entry, false), JsonBytes::kReplaceInvalid);
				break;
			case TimePrecision::kNone:
				break;
		}
	}
	if (entry.Has(SnapshotEntry::kHasTarget)) {
		out += ',';
		AppendJsonName(out, "target", side.TargetOf(entry));
	}
	out += '}';
}

// The order is the table's, whatever set the bits: size and time give ["size","time"]. A move with
// no other difference gives an empty array.
void AppendAspects(std::string& out, uint8 aspects)
{
	static constexpr std::pair<ChangeAspect, const char*> kNames[] = {
		{kTypeChanged, "type"},
		{kSizeChanged, "size"},
		{kTimeChanged, "time"},
		{kTargetChanged, "target"},
	};
	out += ",\"changed\":[";
	bool first = true;
	for (auto [aspect, name] : kNames) {
		if ((aspects & aspect) == 0)
			continue;
		if (!first)
			out += ',';
		first = false;
		out += '"';
		out += name;
		out += '"';
	}
	out += ']';
}

} // namespace

bool WriteNameStatus(const Comparison& comparison, bool nulTerminated, std::string& out,
	const OutputFlush& flush)
{
	for (const Change& change : comparison.Changes()) {
		out += FormsOf(change.kind).letter;
		out += nulTerminated ? '\0' : '\t';
		if (change.kind == ChangeKind::kMoved) {
			AppendField(out, comparison.Before().PathOf(*change.before), nulTerminated, '\t');
			AppendField(out, comparison.After().PathOf(*change.after), nulTerminated, '\n');
		} else {
			AppendField(out, comparison.PathOf(change), nulTerminated, '\n');
		}
		if (out.size() >= kFlushSize && !flush(out))
			return false;
	}
	return true;
}

bool WriteChangeRecords(const Comparison& comparison, std::string& out, const OutputFlush& flush)
{
	for (const Change& change : comparison.Changes()) {
		out += "{\"record\":\"change\",\"change\":\"";
		out += FormsOf(change.kind).name;
		out += "\",";
		AppendJsonName(out, "path", comparison.PathOf(change));
		if (change.kind == ChangeKind::kMoved) {
			out += ',';
			AppendJsonName(out, "old_path", comparison.Before().PathOf(*change.before));
		}
		if (change.kind == ChangeKind::kChanged || change.kind == ChangeKind::kMoved)
			AppendAspects(out, change.aspects);
		// An added entry has no old side and a removed one no new side, so the member is left out
		// rather than written as null.
		if (change.before != nullptr)
			AppendSide(out, "old", comparison.Before(), *change.before);
		if (change.after != nullptr)
			AppendSide(out, "new", comparison.After(), *change.after);
		out += "}\n";
		if (out.size() >= kFlushSize && !flush(out))
			return false;
	}
	ChangeCounts counts = CountChanges(comparison);
	out += "{\"record\":\"summary\"";
	for (ChangeKind kind : kChangeKinds) {
		out += ",\"";
		out += FormsOf(kind).name;
		out += "\":";
		AppendJsonNumber(out, counts.Of(kind));
	}
	out += ",\"size_change\":";
	if (counts.sizeKnown) {
		bool lost = false;
		// Net() gives the magnitude and reports a loss through `lost`: 5 bytes fewer come as 5
		// with `lost` set, written -5.
		uint64 change = counts.sizeChange.Net(&lost);
		if (lost)
			out += '-';
		AppendJsonNumber(out, change);
	} else
		out += "null";
	out += "}\n";
	return true;
}
