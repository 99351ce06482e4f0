// The client against the real API server, over both transports.
#include <algorithm>
#include <filesystem>
#include <atomic>
#include <set>
#include <thread>

#include "api_test_support.h"

namespace fenro {
namespace {

using namespace fenro::testing;
using namespace std::chrono_literals;

// Runs each test against a freshly spawned server, once per transport. Type, symbol and project
// handles are used together with the snapshot they came from, so tests call open_project before
// their queries.
class RealServer : public ::testing::TestWithParam<ApiTransportMode> {
 protected:
  void SetUp() override {
    // Taken before the spawn, so that threads the client starts do not count as part of the
    // baseline.
    threads_before = thread_count();
    auto spawned = ApiClient::spawn(config_for(real_server(), GetParam()));
    ASSERT_TRUE(spawned.ok()) << spawned.error().to_string();
    client.emplace(std::move(spawned).value());
  }
  void TearDown() override {
    // The client is empty when SetUp failed or when a test has already closed and dropped it;
    // there is nothing to close then.
    if (client) {
      // The snapshot goes first, while the client that has to release it is still open.
      snapshot.reset();
      auto closed = client->close();
      EXPECT_TRUE(closed.ok()) << closed.error().to_string();
      client.reset();
      expect_no_zombie();
    }
  }
  // Opens the fixture project.
  void open_project() {
    // Fills both snapshot and project, which the query helpers read. The fixture must yield
    // exactly one project, or taking the first would be an arbitrary choice. A second call
    // replaces the snapshot, so handles from the earlier one must not be mixed with the new one.
    UpdateSnapshotParams params{};
    params.open_project = tsconfig();
    auto s = client->update_snapshot(std::move(params));
    ASSERT_TRUE(s.ok()) << s.error().to_string();
    snapshot.emplace(std::move(s).value());
    ASSERT_EQ(snapshot->projects.size(), 1u);
    project = snapshot->projects[0].id;
  }
  // Looks up the type at the place where needle occurs in file_a, moved on by shift. A failed or
  // empty lookup marks the test as failed but does not stop it: the caller gets a default
  // TypeResponse, so later checks may fail as a consequence.
  TypeResponse type_at(std::string_view needle, std::size_t shift = 0) {
    auto t = client->get_type_at_position(snapshot->handle(), project, file_a(), offset_of(file_a(), needle, shift));
    EXPECT_TRUE(t.ok()) << needle << ": " << t.error().to_string();
    EXPECT_TRUE(t.ok() && t.value().has_value()) << needle;
    return t.ok() && t.value() ? std::move(*t.value()) : TypeResponse{};
  }
  std::string text_of(const TypeHandle& type) {
    auto text = client->type_to_string(snapshot->handle(), project, type, std::nullopt, std::nullopt);
    EXPECT_TRUE(text.ok()) << text.error().to_string();
    return text.ok() ? *text : std::string();
  }
  // Uses the text delivered with a type when there is one and asks the server for it otherwise, so
  // the expectations hold whichever way the texts came. The order of the types is kept.
  std::vector<std::string> texts_of(const std::vector<TypeResponse>& types) {
    std::vector<std::string> out;
    for (const auto& t : types) out.push_back(t.texts.empty() ? text_of(t.id) : t.texts[0]);
    return out;
  }

  // Threads of this process, without the one that starts every child: it comes with the first
  // child and stays for the life of the process.
  static std::size_t thread_count() {
    std::size_t n = 0;
    for (auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
      // The kernel ends comm with a newline, so the name compared against needs one too. The bool
      // adds 0 or 1 to the count.
      n += entry.is_directory() && read_file(entry.path().string() + "/comm") != "fenro-spawner\n";
    }
    return n;
  }

  // Declared before the snapshot so that it is destroyed after it, members being destroyed in
  // reverse order.
  std::optional<ApiClient> client;
  std::optional<ManagedSnapshot> snapshot;
  ProjectHandle project;
  std::size_t threads_before = 0;
};

TEST_P(RealServer, SpawnKnowsItsRuntimeAndHandshakesOnce) {
  EXPECT_EQ(client->runtime().kind, "native-preview");
  EXPECT_EQ(client->runtime().transport, mode_name(GetParam()));
  EXPECT_EQ(client->runtime().executable, real_server());
  EXPECT_FALSE(client->runtime().capability_endpoint);

  // Ten callers at once share one "initialize" and one answer.
  std::vector<std::shared_ptr<const InitializeResponse>> answers(10);
  // Each thread writes only its own slot and the vector never grows, so no lock is needed. A
  // failed call leaves its slot null, which the check after the joins catches.
  std::vector<std::thread> threads;
  for (int i = 0; i < 10; ++i) {
    threads.emplace_back([&, i] {
      auto r = client->initialize();
      if (r.ok()) answers[i] = *r;
    });
  }
  for (auto& t : threads) t.join();
  for (auto& a : answers) {
    ASSERT_NE(a, nullptr);
    // Comparing addresses proves that the callers share one stored answer; equal contents could
    // also come from ten separate handshakes.
    EXPECT_EQ(a.get(), answers[0].get());
  }
  EXPECT_EQ(answers[0]->current_directory, project_dir());

  // The server does not know "describeCapabilities": the answer is the client's own.
  auto caps = client->describe_capabilities();
  ASSERT_TRUE(caps.ok()) << caps.error().to_string();
  EXPECT_EQ((*caps)->runtime.kind, "native-preview");
  EXPECT_FALSE((*caps)->runtime.capability_endpoint);
  // Hover is reported in two places with different values: available through lsp, but not through
  // the editor group checked further down. Callers have to look at the group they mean to use.
  EXPECT_TRUE((*caps)->lsp.available);
  EXPECT_TRUE((*caps)->lsp.editor.hover);
  EXPECT_FALSE((*caps)->overlay.update_snapshot_overlay_changes);
  EXPECT_FALSE((*caps)->diagnostics.snapshot);
  EXPECT_FALSE((*caps)->editor.hover);
  auto again = client->describe_capabilities();
  ASSERT_TRUE(again.ok());
  // The same pointer again: the capabilities are kept after the first call and not built anew.
  EXPECT_EQ(again->get(), caps->get());

  // So overlays are refused on the client side.
  UpdateSnapshotParams params{};
  // The changes are empty, yet the request is refused: having the field set is what counts, not
  // what is in it.
  params.overlay_changes = OverlayChanges{};
  auto refused = client->update_snapshot(std::move(params));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().to_string(),
            "unsupported: updateSnapshot.overlayChanges is not supported by this runtime; check "
            "describeCapabilities before sending in-memory overlays");
}

TEST_P(RealServer, TypeQueries) {
  open_project();
  TypeResponse answer = type_at("answer");
  EXPECT_EQ(text_of(answer.id), "number");

  // The result has one slot per position, in the order asked, so three positions give three slots
  // whether or not a type is found at each. The first slot must carry the same id as the single
  // query above, which shows that ids agree between calls on one snapshot.
  auto batch = client->get_types_at_positions(snapshot->handle(), project, file_a(),
                                              {offset_of(file_a(), "answer"), 0, offset_of(file_a(), "label")});
  ASSERT_TRUE(batch.ok()) << batch.error().to_string();
  ASSERT_EQ(batch->size(), 3u);
  ASSERT_TRUE((*batch)[0].has_value());
  EXPECT_EQ((*batch)[0]->id, answer.id);
  // No positions is a valid request with an empty result, not an error.
  auto empty = client->get_types_at_positions(snapshot->handle(), project, file_a(), {});
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());

  TypeResponse dog = type_at("Dog extends");
  TypeResponse animal = type_at("Animal {");
  auto name = client->get_property_of_type(snapshot->handle(), project, dog.id, "name");
  ASSERT_TRUE(name.ok()) << name.error().to_string();
  ASSERT_TRUE(name->has_value());
  EXPECT_EQ((*name)->name, "name");
  // A property that does not exist is a successful answer without a value. An error is kept for a
  // request that failed.
  auto missing = client->get_property_of_type(snapshot->handle(), project, dog.id, "nope");
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(missing->has_value());

  auto string_type = client->get_string_type(snapshot->handle(), project);
  ASSERT_TRUE(string_type.ok()) << string_type.error().to_string();
  EXPECT_EQ(text_of(string_type->id), "string");

  // The order of the arguments matters: the source type comes first and the target second, so this
  // asks whether a Dog can be used as an Animal.
  auto dog_is_animal = client->is_type_assignable_to(snapshot->handle(), project, dog.id, animal.id);
  ASSERT_TRUE(dog_is_animal.ok()) << dog_is_animal.error().to_string();
  EXPECT_TRUE(*dog_is_animal);
  auto number_is_string = client->is_type_assignable_to(snapshot->handle(), project, answer.id, string_type->id);
  ASSERT_TRUE(number_is_string.ok());
  EXPECT_FALSE(*number_is_string);

  TypeResponse keyed = type_at("keyed");
  // The last argument selects the kind of signature: 0 for call signatures here and 1 for
  // construct signatures below. The function type has one generic call signature and no construct
  // signature, so mixing up the two values would fail both checks.
  auto calls = client->get_signatures_of_type(snapshot->handle(), project, keyed.id, 0);
  ASSERT_TRUE(calls.ok()) << calls.error().to_string();
  ASSERT_EQ(calls->size(), 1u);
  EXPECT_EQ((*calls)[0].type_parameters.size(), 1u);
  auto returned = client->get_return_type_of_signature(snapshot->handle(), project, (*calls)[0].id);
  ASSERT_TRUE(returned.ok()) << returned.error().to_string();
  ASSERT_TRUE(returned->has_value());
  // The return type is the type parameter itself, printed by its name, because the signature is
  // not instantiated with an argument.
  EXPECT_EQ(text_of((*returned)->id), "K");
  auto constructs = client->get_signatures_of_type(snapshot->handle(), project, keyed.id, 1);
  ASSERT_TRUE(constructs.ok());
  EXPECT_TRUE(constructs->empty());

  auto config = client->parse_config_file(tsconfig());
  ASSERT_TRUE(config.ok()) << config.error().to_string();
  // The parsed names have to be in the same form as file_a, since they are compared as plain
  // strings.
  EXPECT_NE(std::find(config->file_names.begin(), config->file_names.end(), file_a()), config->file_names.end());

  // The raw bytes arrive without trouble, so the failure of the decoding call that follows lies in
  // reading the format and not in fetching the file.
  auto bytes = client->get_source_file(snapshot->handle(), project, file_a());
  ASSERT_TRUE(bytes.ok()) << bytes.error().to_string();
  ASSERT_TRUE(bytes->has_value());
  ASSERT_GE((*bytes)->size(), 44u);
  // This server writes protocol version 5, which the decoder refuses (it reads 7 and 8).
  auto decoded = client->get_encoded_source_file(snapshot->handle(), project, file_a());
  ASSERT_FALSE(decoded.ok());
  EXPECT_EQ(decoded.error().kind(), FenroError::Kind::Protocol);
  // A path outside the project is answered with no value, in the same way as a missing property.
  auto absent = client->get_source_file(snapshot->handle(), project, project_dir() + "/src/none.ts");
  ASSERT_TRUE(absent.ok()) << absent.error().to_string();
  EXPECT_FALSE(absent->has_value());
}

TEST_P(RealServer, SymbolQueries) {
  open_project();
  auto answer = client->get_symbol_at_position(snapshot->handle(), project, file_a(), offset_of(file_a(), "answer"));
  ASSERT_TRUE(answer.ok()) << answer.error().to_string();
  ASSERT_TRUE(answer->has_value());
  EXPECT_EQ((*answer)->name, "answer");
  // Nothing is named at the start of the file, so the lookup succeeds without a symbol. The batch
  // below repeats position 0 to show that an empty slot is kept in place and not dropped, which
  // would shift the later results.
  auto none = client->get_symbol_at_position(snapshot->handle(), project, file_a(), 0);
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());

  auto batch = client->get_symbols_at_positions(snapshot->handle(), project, file_a(),
                                                {offset_of(file_a(), "label"), 0});
  ASSERT_TRUE(batch.ok()) << batch.error().to_string();
  ASSERT_EQ(batch->size(), 2u);
  EXPECT_EQ((*batch)[0]->name, "label");
  EXPECT_FALSE((*batch)[1].has_value());

  auto type = client->get_type_of_symbol(snapshot->handle(), project, (*answer)->id);
  ASSERT_TRUE(type.ok()) << type.error().to_string();
  ASSERT_TRUE(type->has_value());
  EXPECT_EQ(text_of((*type)->id), "number");
  // Only the success of the call is checked; whether a variable has a declared type is left open.
  auto declared = client->get_declared_type_of_symbol(snapshot->handle(), project, (*answer)->id);
  ASSERT_TRUE(declared.ok()) << declared.error().to_string();

  // The import specifier "Box" is an alias of the class in b.ts.
  auto specifier = client->get_symbol_at_position(snapshot->handle(), project, file_a(), offset_of(file_a(), "Box,"));
  // The comma in the needle picks the name inside the import list, not another use of Box. Both
  // conditions are tested in one step because the next call dereferences the value.
  ASSERT_TRUE(specifier.ok() && specifier->has_value());
  auto aliased = client->get_aliased_symbol(snapshot->handle(), project, (*specifier)->id);
  ASSERT_TRUE(aliased.ok()) << aliased.error().to_string();
  ASSERT_TRUE(aliased->has_value());
  EXPECT_EQ((*aliased)->name, "Box");
  // The full and the single-step lookup must both arrive at a symbol named Box for this import.
  auto immediate = client->get_immediate_aliased_symbol(snapshot->handle(), project, (*specifier)->id);
  ASSERT_TRUE(immediate.ok()) << immediate.error().to_string();
  ASSERT_TRUE(immediate->has_value());
  EXPECT_EQ((*immediate)->name, "Box");

  // The module symbol of "./b" lists the exports of b.ts.
  auto module = client->get_symbol_at_position(snapshot->handle(), project, file_a(),
                                               offset_of(file_a(), "\"./b\"", 1));
  // The shift of 1 moves the position past the opening quote, into the module path itself.
  ASSERT_TRUE(module.ok() && module->has_value());
  auto exports = client->get_exports_of_module(snapshot->handle(), project, (*module)->id);
  ASSERT_TRUE(exports.ok()) << exports.error().to_string();
  // A set makes the comparison independent of the order in which the server lists the exports.
  std::set<std::string> names;
  for (auto& s : *exports) names.insert(s.name);
  EXPECT_EQ(names, (std::set<std::string>{"Base", "Box", "makeBox"}));
}

TEST_P(RealServer, RelationsBaseTypesAndTypeArguments) {
  open_project();
  // A class: its direct base.
  TypeResponse dog = type_at("Dog extends");
  auto dog_bases = client->get_base_types_with_texts(snapshot->handle(), project, dog.id, {});
  ASSERT_TRUE(dog_bases.ok()) << dog_bases.error().to_string();
  EXPECT_EQ(texts_of(*dog_bases), std::vector<std::string>{"Animal"});

  // A generic instance has no direct bases; its target does.
  TypeResponse boxed = type_at("boxed");
  // Only the existence of the target is checked here. The base query that follows is given the
  // instance itself, so going from instance to target is the client's work and not the caller's.
  auto target = client->get_target_of_type_or_none(snapshot->handle(), project, boxed.id);
  ASSERT_TRUE(target.ok()) << target.error().to_string();
  ASSERT_TRUE(target->has_value());
  auto box_bases = client->get_base_types_with_texts(snapshot->handle(), project, boxed.id, {});
  ASSERT_TRUE(box_bases.ok()) << box_bases.error().to_string();
  EXPECT_EQ(texts_of(*box_bases), std::vector<std::string>{"Base"});

  // An intersection: its constituents.
  TypeResponse person = type_at("person");
  auto parts = client->get_base_types_with_texts(snapshot->handle(), project, person.id, {});
  ASSERT_TRUE(parts.ok()) << parts.error().to_string();
  // Compared as a vector, so the constituents must also come in this order.
  EXPECT_EQ(texts_of(*parts), (std::vector<std::string>{"Named", "Aged"}));

  // A construct signature type: the bases of what it constructs.
  TypeResponse ctor = type_at("DogCtor");
  auto ctor_bases = client->get_base_types_with_texts(snapshot->handle(), project, ctor.id, {});
  // The type asked about has no base of its own; Animal is found by way of the type its construct
  // signature returns.
  ASSERT_TRUE(ctor_bases.ok()) << ctor_bases.error().to_string();
  EXPECT_EQ(texts_of(*ctor_bases), std::vector<std::string>{"Animal"});

  // Constraint of a type parameter.
  TypeResponse parameter = type_at("K extends");
  auto constraint = client->get_constraint_of_type(snapshot->handle(), project, parameter.id);
  ASSERT_TRUE(constraint.ok()) << constraint.error().to_string();
  ASSERT_TRUE(constraint->has_value());
  EXPECT_EQ(text_of((*constraint)->id), "string");

  // Type arguments.
  TypeResponse counts = type_at("counts");
  // The arguments come in declaration order, so the key type string stands before the value type
  // number.
  auto map_args = client->get_type_arguments(snapshot->handle(), project, counts.id);
  ASSERT_TRUE(map_args.ok()) << map_args.error().to_string();
  EXPECT_EQ(texts_of(*map_args), (std::vector<std::string>{"string", "number"}));
  TypeResponse later = type_at("later");
  auto promise_args = client->get_type_arguments(snapshot->handle(), project, later.id);
  ASSERT_TRUE(promise_args.ok()) << promise_args.error().to_string();
  EXPECT_EQ(texts_of(*promise_args), std::vector<std::string>{"number"});
  TypeResponse answer = type_at("answer");
  // A type that takes no arguments gives an empty list, so callers need not check the kind of type
  // first.
  auto no_args = client->get_type_arguments(snapshot->handle(), project, answer.id);
  ASSERT_TRUE(no_args.ok()) << no_args.error().to_string();
  EXPECT_TRUE(no_args->empty());

  // Union constituents.
  TypeResponse either = type_at("either");
  auto members = client->get_types_of_type_in_project(snapshot->handle(), project, either.id);
  ASSERT_TRUE(members.ok()) << members.error().to_string();
  EXPECT_EQ(texts_of(*members), (std::vector<std::string>{"string", "number"}));
}

TEST_P(RealServer, SnapshotsAreReleasedExactlyOnce) {
  open_project();
  // The handle is copied out first, because it is needed after the snapshot has been released.
  SnapshotHandle first = snapshot->handle();
  // Explicitly: the second release sends nothing (the server would refuse a second one).
  ASSERT_TRUE(snapshot->release().ok());
  ASSERT_TRUE(snapshot->release().ok());
  EXPECT_TRUE(snapshot->released());
  // The same query succeeds on a live snapshot, so the "not found" shows that the server has
  // really let go of this one.
  auto stale = client->get_type_at_position(first, project, file_a(), offset_of(file_a(), "answer"));
  ASSERT_FALSE(stale.ok());
  EXPECT_NE(stale.error().to_string().find("not found"), std::string::npos) << stale.error().to_string();
  snapshot.reset();

  // On drop, through the release queue.
  open_project();
  SnapshotHandle second = snapshot->handle();
  // Dropping only queues the release, so the server may still know the snapshot when this line is
  // done. Hence the polling below.
  snapshot.reset();
  bool released = false;
  // The release thread may be slow to run on a loaded machine: a deadline, not a count.
  for (auto end = std::chrono::steady_clock::now() + 10s; !released && std::chrono::steady_clock::now() < end;) {
    // Any failure counts as released. Position 0 serves because a live snapshot answers it
    // successfully even when no type is there, so only the status tells the two states apart.
    auto r = client->get_type_at_position(second, project, file_a(), 0);
    released = !r.ok();
    if (!released) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(released);
}

TEST_P(RealServer, CloseIsQuickAndLeavesNothing) {
  open_project();
  // Dropped right before the close, so its release may still be queued or under way when the close
  // begins.
  snapshot.reset();
  auto start = std::chrono::steady_clock::now();
  auto closed = client->close();
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(closed.ok()) << closed.error().to_string();
  EXPECT_LT(took, 1900ms);  // well within the 2 s shutdown timeout
  expect_no_zombie();
  // The count equals the baseline only if close waits for its threads to end; one that was merely
  // told to stop could still be listed.
  EXPECT_EQ(thread_count(), threads_before) << "a transport or release thread is left";
  // A second close does nothing; requests after close fail.
  EXPECT_TRUE(client->close().ok());
  // This test never calls initialize before, so the stored answer comes from a handshake the
  // client made on its own for the earlier requests.
  auto after = client->initialize();  // the stored answer needs no server
  EXPECT_TRUE(after.ok());
  auto request = client->raw_json_request("echo", Json());
  ASSERT_FALSE(request.ok());
  // The kind is checked rather than the text, as both transports run this test.
  EXPECT_EQ(request.error().kind(), FenroError::Kind::ProcessClosed);
  // Leaves the client empty so that TearDown skips its own close and zombie check, both done
  // above.
  client.reset();
}

// The transport's name becomes the suffix of each test name, so it must be unique and made of
// characters that gtest allows there.
INSTANTIATE_TEST_SUITE_P(Transports, RealServer, ::testing::Values(ApiTransportMode::JsonRpc, ApiTransportMode::Msgpack),
                         [](const auto& info) { return std::string(mode_name(info.param)); });

}  // namespace
}  // namespace fenro
