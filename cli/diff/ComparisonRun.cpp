#include "ComparisonRun.h"

#include <OutputFile.h>

#include <atomic>
#include <cerrno>
#include <exception>

#include "ChangeOutputs.h"
#include "ChangeTree.h"
#include "ChangeVocabulary.h"
#include "HtmlPageWriter.h"
#include "JsonText.h"
#include "QuotedText.h"
#include "SnapshotInput.h"
#include "SignalWatch.h"
#include "Workers.h"

bool ReadSides(const DiffCommandLine& line, Sides* sides, std::string* problem)
{
	int32 threads = line.jobs > 0 ? line.jobs : DefaultWorkerCount();
	struct Side {
		const char* name;
		const std::string* path;
		std::unique_ptr<SideEntries>* entries;
		SideInput input;
		status_t status = B_OK;
		std::string problem;
	};
	Side both[2] = {{"OLD", &line.before, &sides->before, {}, B_OK, {}},
		{"NEW", &line.after, &sides->after, {}, B_OK, {}}};
	// Each side is opened once and read in one pass, so that a pipe
	// (bash's <(...)) reads as a file does.
	for (Side& side : both) {
		if (side.input.Open(*side.path, &side.problem) != B_OK) {
			*problem = "cannot read " + QuotedForMessage(*side.path) + ": " + side.problem;
			return false;
		}
		uint64 device;
		uint64 inode;
		if (!line.output.empty() && side.input.Identity(&device, &inode)
			&& BPrivate::OutputFile::NamesFile(line.output.c_str(), device, inode)) {
			*problem = "the output " + QuotedForMessage(line.output) + " is " + side.name + " ("
				+ QuotedForMessage(*side.path) + "), which is left as it is";
			return false;
		}
	}
	int32 eachThreads = threads > 1 ? threads / 2 : 1;
	// A folder compared with a JSON Lines listing is listed as that was,
	// so that what it left out is not news.
	SnapshotCoverage likeBefore;
	SnapshotCoverage likeAfter;
	bool beforeIsListing = both[0].input.Coverage(&likeBefore);
	bool afterIsListing = both[1].input.Coverage(&likeAfter);
	const SnapshotCoverage* like[2] = {afterIsListing ? &likeAfter : nullptr,
		beforeIsListing ? &likeBefore : nullptr};
	// The threads take the sides in turn, so that fewer threads than asked
	// for still read both.
	std::atomic<int32> next {0};
	// What a thread could not do (memory exhausted) is thrown again here.
	std::exception_ptr errors[2];
	auto read = [&](int32) {
		for (int32 index = next++; index < 2; index = next++) {
			Side& side = both[index];
			try {
				side.status = side.input.Read(eachThreads, like[index], *side.path, side.entries,
					&side.problem);
			} catch (...) {
				errors[index] = std::current_exception();
			}
		}
	};
	status_t started = RunOnWorkers(2, false, read, nullptr);
	if (started != B_OK || next.load() < 2)
		read(0);
	for (const std::exception_ptr& error : errors) {
		if (error)
			std::rethrow_exception(error);
	}
	// The old side's fault comes first, found only by going through its
	// entries.
	if (both[0].status == B_OK && both[1].status != B_OK) {
		SideEntry entry;
		while ((*both[0].entries)->Next(&entry)) {
		}
		if (!(*both[0].entries)->Problem().empty()) {
			both[0].status = B_BAD_VALUE;
			both[0].problem = (*both[0].entries)->Problem();
		}
	}
	for (const Side& side : both) {
		if (side.status != B_OK) {
			*problem = "cannot read " + QuotedForMessage(*side.path) + ": " + side.problem;
			return false;
		}
	}
	return true;
}

bool CheckSides(const Sides& sides, const DiffCommandLine& line, std::string* problem)
{
	const std::pair<const SideEntries*, const std::string*> both[] = {
		{sides.before.get(), &line.before}, {sides.after.get(), &line.after}};
	for (auto [side, path] : both) {
		if (!side->Problem().empty()) {
			*problem = "cannot read " + QuotedForMessage(*path) + ": " + side->Problem();
			return false;
		}
	}
	return true;
}

namespace {

// The changes as the listing's web page shows them: its viewer, a header
// naming the sides, the JSON records (WriteChangeRecords), made safe to lie
// in the page, and their summary as the totals.
bool WriteChangePage(const Comparison& comparison, std::string& out, const OutputFlush& flush)
{
	std::string header =
		"{\"tool\":\"foldtally-diff\",\"version\":\"" FOLDTALLY_VERSION "\",\"old\":";
	AppendJsonString(header, comparison.Before().label, JsonBytes::kReplaceInvalid);
	header += ",\"new\":";
	AppendJsonString(header, comparison.After().label, JsonBytes::kReplaceInvalid);
	header += '}';
	out += PageHead("foldtally-diff", ForScriptElement(std::move(header)));
	out += "<script type=\"application/x-ndjson\" id=\"ft-changes\">\n";
	std::string records;
	auto inPage = [&](std::string& pending) {
		out += ForScriptElement(std::move(pending));
		pending.clear();
		return flush(out);
	};
	if (!WriteChangeRecords(comparison, records, inPage) || !inPage(records))
		return false;
	out += "</script>\n";
	out += PageTail("{}");
	return true;
}

} // namespace

bool WriteComparison(const DiffCommandLine& line, const Comparison& comparison,
	const ByteWriter& write, bool color)
{
	std::string out;
	// The first write that fails stops the writing: nothing more is made.
	auto flush = [&](std::string& pending) {
		bool written = pending.empty() || write(pending);
		pending.clear();
		return written;
	};
	bool written = false;
	switch (line.form) {
		case DiffCommandLine::Form::kNameStatus:
			written = WriteNameStatus(comparison, line.nulTerminated, out, flush);
			break;
		case DiffCommandLine::Form::kJsonLines:
			written = WriteChangeRecords(comparison, out, flush);
			break;
		case DiffCommandLine::Form::kTree:
			written = WriteChangeTree(comparison, {color}, out, flush);
			break;
		case DiffCommandLine::Form::kPage:
			written = WriteChangePage(comparison, out, flush);
			break;
	}
	return written && flush(out);
}

bool WriteComparison(const DiffCommandLine& line, const Comparison& comparison, FILE* stream,
	bool color)
{
	auto write = [stream](std::string_view bytes) {
		return fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
	};
	return WriteComparison(line, comparison, write, color) && fflush(stream) == 0;
}

status_t WriteFileWhole(const std::string& path, const std::function<void(const ByteWriter&)>& make)
{
	static std::atomic<bool> interrupted {false};
	// A file size limit is an error with its message, not a death by
	// SIGXFSZ that leaves the file cut at the limit.
	BPrivate::IgnoreFileSizeLimitSignal();
	BPrivate::TerminationWatch termination([](void*) { interrupted = true; }, nullptr);
	BPrivate::OutputFile output([] { return interrupted.load(); });
	status_t status = output.Open(path.c_str());
	if (status == B_OK) {
		make([&](std::string_view bytes) {
			status = interrupted ? B_CANCELED : output.Write(bytes.data(), bytes.size());
			return status == B_OK;
		});
	}
	if (status == B_OK && interrupted)
		status = B_CANCELED;
	if (status == B_OK)
		status = output.Commit();
	if (status != B_OK)
		output.Abandon();
	if (termination.Signal() != 0)
		termination.EndBySignal();
	return status;
}
