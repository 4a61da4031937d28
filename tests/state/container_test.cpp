/*
 * Exercises ProviderContainer: lazy builds, caching, rebuilds when a watched value changes,
 * skipped updates for equal values, select, listeners and their subscriptions, diamond and chain
 * dependencies, overrides, failures, notifiers, stream providers and the order of disposal. The
 * providers are global constants shared by all tests, while each test builds its own container.
 * Builds and disposals log into the global events vector, which SetUp empties, so tests can check
 * exact sequences and counts.
 */
#include "state/container.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include <gtest/gtest.h>

using namespace tallowick;

namespace {

// Shared by every test; a test must clear it before checking an exact sequence, as SetUp and
// several tests do.
std::vector<std::string> events;

void log(std::string event) {
    events.push_back(std::move(event));
}

// Logs each build so tests can count how often the counter is created; set replaces the whole
// state.
class Counter : public Notifier<int> {
  public:
    int build(Ref&) override {
        log("build counter");
        return 0;
    }
    void set(int value) { setState(value); }
};
const NotifierProvider<Counter> counterProvider;

struct Settings {
    std::string lang;
    std::string currency;
    bool operator==(const Settings&) const = default;
};

// Each setter rebuilds the whole Settings from the current state, keeping the field it does not
// change.
class SettingsNotifier : public Notifier<Settings> {
  public:
    Settings build(Ref&) override { return {"en", "USD"}; }
    void setLang(std::string lang) { setState({std::move(lang), state().currency}); }
    void setCurrency(std::string currency) { setState({state().lang, std::move(currency)}); }
};
const NotifierProvider<SettingsNotifier> settingsProvider;

// Registers two dispose callbacks per build; the test below shows them running in registration
// order, both before the next build.
const Provider<int> doubledProvider{[](Ref& ref) {
    const int n = ref.watch(counterProvider);
    log("build doubled " + std::to_string(n));
    ref.onDispose([n] { log("dispose doubled first " + std::to_string(n)); });
    ref.onDispose([n] { log("dispose doubled second " + std::to_string(n)); });
    return 2 * n;
}};

class ContainerTest : public ::testing::Test {
  protected:
    void SetUp() override { events.clear(); }
};

// Two reads give one build of each provider; setting 3 disposes the old build first and rebuilds
// at once, giving 2 × 3 = 6.
TEST_F(ContainerTest, BuildsLazilyOnceAndRebuildsAfterDisposals) {
    ProviderContainer container;
    EXPECT_TRUE(events.empty());

    EXPECT_EQ(container.read(doubledProvider), 0);
    EXPECT_EQ(container.read(doubledProvider), 0);
    EXPECT_EQ(events, (std::vector<std::string>{"build counter", "build doubled 0"}));

    events.clear();
    container.notifier(counterProvider).set(3);
    EXPECT_EQ(events, (std::vector<std::string>{"dispose doubled first 0", "dispose doubled second 0",
                                                "build doubled 3"}));
    EXPECT_EQ(container.read(doubledProvider), 6);
}

// Has no operator==, so the container cannot tell that a new value equals the old one.
struct NoEquality {
    int v;
};

class NoEqualityNotifier : public Notifier<NoEquality> {
  public:
    NoEquality build(Ref&) override { return {0}; }
    void set(int v) { setState({v}); }
};
const NotifierProvider<NoEqualityNotifier> noEqualityProvider;

const Provider<int> noEqualityReaderProvider{[](Ref& ref) {
    log("build noEqualityReader");
    return ref.watch(noEqualityProvider).v;
}};

// Setting the counter to its current 0 rebuilds nothing, but setting NoEquality to 0 again still
// rebuilds its reader, because that type cannot be compared.
TEST_F(ContainerTest, ReplacingWithAnEqualValueNotifiesOnlyWithoutEquality) {
    ProviderContainer container;
    container.read(doubledProvider);
    container.read(noEqualityReaderProvider);
    events.clear();

    container.notifier(counterProvider).set(0);
    container.notifier(noEqualityProvider).set(0);
    EXPECT_EQ(events, (std::vector<std::string>{"build noEqualityReader"}));
}

// Watches only the lang part of the settings, so changing the currency does not rebuild it.
const Provider<std::string> langProvider{[](Ref& ref) {
    auto lang = ref.watch(select(settingsProvider, [](const Settings& s) { return s.lang; }));
    log("build lang " + lang);
    return lang;
}};

// The lang build runs again only for the first change to "fr". The currency listener fires for
// EUR, skips the repeated EUR, fires for XOF, and is not called with the starting value USD.
TEST_F(ContainerTest, SelectRebuildsAndCallsBackOnlyWhenThePartChanges) {
    ProviderContainer container;
    EXPECT_EQ(container.read(langProvider), "en");
    std::vector<std::string> currencies;
    auto sub = container.listen(select(settingsProvider, [](const Settings& s) { return s.currency; }),
                                [&](const std::string& c) { currencies.push_back(c); });
    auto& settings = container.notifier(settingsProvider);

    settings.setCurrency("EUR");
    settings.setLang("fr");
    settings.setLang("fr");
    settings.setCurrency("EUR");
    settings.setCurrency("XOF");

    EXPECT_EQ(events, (std::vector<std::string>{"build lang en", "build lang fr"}));
    EXPECT_EQ(currencies, (std::vector<std::string>{"EUR", "XOF"}));
    EXPECT_EQ(container.read(select(settingsProvider, [](const Settings& s) { return s.lang; })), "fr");
}

// set(1) reaches both listeners, giving 1 and 101. Once scoped leaves its block, set(2) reaches
// only cancelled. After cancel nothing sees 3. The listener added through reader() ends with the
// container, and cancelling it afterwards is allowed.
TEST_F(ContainerTest, ListenersStopWhenCancelledOrDestroyed) {
    std::vector<int> seen;
    ProviderSubscription outliving;
    {
        ProviderContainer container;
        auto& counter = container.notifier(counterProvider);
        auto cancelled = container.listen(counterProvider, [&](int v) { seen.push_back(v); });
        {
            auto scoped = container.listen(counterProvider, [&](int v) { seen.push_back(100 + v); });
            counter.set(1);
        }
        counter.set(2);
        cancelled.cancel();
        EXPECT_FALSE(cancelled.active());
        counter.set(3);
        outliving = container.reader().listen(counterProvider, [&](int v) { seen.push_back(-v); });
    }
    outliving.cancel(); // after its container ended
    EXPECT_EQ(seen, (std::vector<int>{1, 101, 2}));
}

// A -> B, A -> C, A + B + C -> D; D watches A first, so it is the first dependant told of a change
// and must not see B or C before they are rebuilt.
const Provider<int> plusOneProvider{[](Ref& ref) { return ref.watch(counterProvider) + 1; }};
const Provider<int> timesTenProvider{[](Ref& ref) { return ref.watch(counterProvider) * 10; }};
// With the counter at 1 the sum is 1 + 2 + 10 = 13; at 2 it is 2 + 3 + 20 = 25.
const Provider<int> sumProvider{[](Ref& ref) {
    const int a = ref.watch(counterProvider);
    const int b = ref.watch(plusOneProvider);
    const int sum = a + b + ref.watch(timesTenProvider);
    log("build sum " + std::to_string(sum));
    return sum;
}};

// Each change builds the sum once and only with plusOne and timesTen already updated, so no sum
// mixes old and new values.
TEST_F(ContainerTest, DiamondRebuildsOncePerChangeWithSettledValues) {
    ProviderContainer container;
    std::vector<int> sums;
    auto sub = container.listen(sumProvider, [&](int v) { sums.push_back(v); });
    events.clear();

    container.notifier(counterProvider).set(1);
    container.notifier(counterProvider).set(2);
    EXPECT_EQ(events, (std::vector<std::string>{"build sum 13", "build sum 25"}));
    EXPECT_EQ(sums, (std::vector<int>{13, 25}));
}

// A -> parity -> label: an unchanged middle value stops the chain.
const Provider<int> parityProvider{[](Ref& ref) { return ref.watch(counterProvider) % 2; }};
const Provider<std::string> labelProvider{[](Ref& ref) {
    std::string label = ref.watch(parityProvider) == 0 ? "even" : "odd";
    log("build label " + label);
    return label;
}};

// Going from 0 to 2 leaves parity at 0, so the label is not rebuilt; 3 turns it odd; 5 leaves
// parity at 1, so nothing is rebuilt.
TEST_F(ContainerTest, ChainRebuildsThroughChangedValuesOnly) {
    ProviderContainer container;
    EXPECT_EQ(container.read(labelProvider), "even");
    auto& counter = container.notifier(counterProvider);
    counter.set(2);
    counter.set(3);
    EXPECT_EQ(container.read(labelProvider), "odd");
    counter.set(5);
    EXPECT_EQ(events, (std::vector<std::string>{"build counter", "build label even", "build label odd"}));
}

// Its build always throws, so any value it gives must come from an override.
const Provider<std::shared_ptr<std::string>> prefsProvider{[](Ref&) -> std::shared_ptr<std::string> {
    log("build prefs");
    throw std::logic_error("unimplemented");
}};
const Provider<std::size_t> localRepoProvider{[](Ref& ref) { return ref.watch(prefsProvider)->size(); }};
const Provider<bool> readyProvider{[](Ref&) { return false; }};

// The override string "store" has 5 characters, so localRepo gives 5 and the prefs build never
// runs. Overriding the same provider twice in one container throws invalid_argument.
TEST_F(ContainerTest, OverridesReplaceBuildsForTheContainersLife) {
    ProviderContainer container({overrideWithValue(prefsProvider, std::make_shared<std::string>("store")),
                                 overrideWithValue(readyProvider, true)});
    EXPECT_EQ(container.read(localRepoProvider), 5u);
    EXPECT_TRUE(container.read(readyProvider));
    EXPECT_TRUE(events.empty());

    EXPECT_THROW(
        ProviderContainer({overrideWithValue(readyProvider, true), overrideWithValue(readyProvider, false)}),
        std::invalid_argument);
}

// The failing build runs only once; the stored error is rethrown to plain reads, to dependants and
// to selects.
TEST_F(ContainerTest, FailedBuildIsRethrownToEveryReaderAndDependant) {
    ProviderContainer container;
    EXPECT_THROW(container.read(prefsProvider), std::logic_error);
    EXPECT_THROW(container.read(prefsProvider), std::logic_error);
    EXPECT_THROW(container.read(localRepoProvider), std::logic_error);
    EXPECT_THROW(container.read(select(prefsProvider, [](const auto& p) { return p->size(); })),
                 std::logic_error);
    EXPECT_EQ(events, (std::vector<std::string>{"build prefs"}));
}

const Provider<int> oddFailsProvider{[](Ref& ref) {
    const int n = ref.watch(counterProvider);
    if (n % 2 != 0)
        throw std::runtime_error("odd");
    return n;
}};
const Provider<int> afterOddFailsProvider{[](Ref& ref) { return ref.watch(oddFailsProvider) + 1; }};

// Setting 1 makes the chain fail and the listener is not called; setting 4 restores it, 4 + 1 = 5,
// and only that value reaches the listener.
TEST_F(ContainerTest, DependantsFollowABuildIntoAndOutOfFailure) {
    ProviderContainer container;
    std::vector<int> seen;
    auto sub = container.listen(afterOddFailsProvider, [&](int v) { seen.push_back(v); });
    auto& counter = container.notifier(counterProvider);

    counter.set(1);
    EXPECT_THROW(container.read(afterOddFailsProvider), std::runtime_error);
    counter.set(4);
    EXPECT_EQ(container.read(afterOddFailsProvider), 5);
    EXPECT_EQ(seen, (std::vector<int>{5}));
}

// A notifier whose build watches the counter and whose operation reads another provider.
class Cart : public Notifier<int> {
  public:
    int build(Ref& ref) override { return ref.watch(counterProvider); }
    // With the counter at 5, the state 5 plus doubled's 10 gives 15.
    void addPrice() { setState(state() + ref().read(doubledProvider)); }
    int viaReader() const { return reader().read(doubledProvider); }
    int watchOutsideBuild() { return ref().watch(counterProvider); }
};
const NotifierProvider<Cart> cartProvider;

// Setting the counter to 7 rebuilds the cart's state but keeps the same Cart object, so references
// held by callers remain valid.
TEST_F(ContainerTest, NotifierOperationsReadOtherProvidersAndOutliveRebuilds) {
    ProviderContainer container;
    auto& counter = container.notifier(counterProvider);
    counter.set(5);
    Cart& cart = container.notifier(cartProvider);
    EXPECT_EQ(container.read(cartProvider), 5);

    cart.addPrice();
    EXPECT_EQ(container.read(cartProvider), 15);
    EXPECT_EQ(cart.viaReader(), 10);

    counter.set(7);
    EXPECT_EQ(&container.notifier(cartProvider), &cart);
    EXPECT_EQ(container.read(cartProvider), 7);
}

// A source of ints a test drives by hand; it records when listening starts and stops.
struct Source {
    ValueStream<int>::Sink sink;
    int starts = 0;
    int stops = 0;
    // A push before the stream starts or after it stops is dropped, because sink is empty then.
    void push(int v) const {
        if (sink)
            sink(v);
    }
};
Source sourceA;
Source sourceB;

// Each start counts itself, keeps the sink, sends first if one is given, and returns a stop that
// counts itself and clears the sink. The lambdas hold the Source by reference, which is why the
// sources are globals.
ValueStream<int> streamOf(Source& source, std::optional<int> first) {
    return ValueStream<int>([&source, first](ValueStream<int>::Sink sink) {
        ++source.starts;
        source.sink = std::move(sink);
        if (first)
            source.sink(*first);
        return std::function<void()>([&source] {
            ++source.stops;
            source.sink = nullptr;
        });
    });
}

// A counter of 0 uses sourceA with no initial value; any other value uses sourceB, with the
// counter itself as the first value.
const StreamProvider<int> latestProvider{[](Ref& ref) {
    const int n = ref.watch(counterProvider);
    return n == 0 ? streamOf(sourceA, std::nullopt) : streamOf(sourceB, n);
}};
const Provider<int> latestOrMinusOneProvider{[](Ref& ref) { return ref.watch(latestProvider).value_or(-1); }};

TEST_F(ContainerTest, StreamProviderHoldsTheLatestValueOfItsCurrentStream) {
    sourceA = {};
    sourceB = {};
    {
        ProviderContainer container;
        // Before sourceA sends anything the stream has no value, so the fallback -1 is read.
        EXPECT_EQ(container.read(latestOrMinusOneProvider), -1);
        sourceA.push(4);
        sourceA.push(9);
        EXPECT_EQ(container.read(latestOrMinusOneProvider), 9);

        // The new build's stream gives a value as it starts; the old one is cancelled.
        container.notifier(counterProvider).set(2);
        // Rebuilding for counter 2 stops sourceA, so its later push of 8 is dropped and the value
        // stays 2 until sourceB sends 6.
        EXPECT_EQ(sourceA.stops, 1);
        EXPECT_EQ(container.read(latestProvider), std::optional<int>(2));
        sourceA.push(8);
        EXPECT_EQ(container.read(latestOrMinusOneProvider), 2);
        sourceB.push(6);
        EXPECT_EQ(container.read(latestOrMinusOneProvider), 6);
    }
    // Each source started once; ending the container stopped sourceB.
    EXPECT_EQ(sourceA.starts, 1);
    EXPECT_EQ(sourceB.starts, 1);
    EXPECT_EQ(sourceB.stops, 1);
}

QObject* namedObject = nullptr;
const StreamProvider<QString> nameProvider{
    [](Ref&) { return ValueStream<QString>::fromSignal(namedObject, &QObject::objectNameChanged); }};
const StreamProvider<bool> onceProvider{[](Ref&) { return ValueStream<bool>::of(false); }};

TEST_F(ContainerTest, StreamsFromSignalsAndSingleValues) {
    QObject object;
    namedObject = &object;
    {
        ProviderContainer container;
        // ValueStream::of gives its single value at once; the signal stream has none until
        // objectName changes.
        EXPECT_EQ(container.read(onceProvider), std::optional<bool>(false));
        EXPECT_EQ(container.read(nameProvider), std::nullopt);
        object.setObjectName(QStringLiteral("first"));
        EXPECT_EQ(container.read(nameProvider), std::optional<QString>(QStringLiteral("first")));
    }
    // The name changes after the container is gone; the container's stream must no longer be
    // connected.
    object.setObjectName(QStringLiteral("after the container"));
}

const Provider<int> listenerProvider{[](Ref& ref) {
    const auto lang = ref.watch(select(settingsProvider, [](const Settings& s) { return s.lang; }));
    // A listen made inside a build lasts only as long as that build; changing lang rebuilds and
    // replaces it, so "en saw 2" never appears.
    ref.listen(counterProvider, [lang](int v) { log(lang + " saw " + std::to_string(v)); });
    return 0;
}};

TEST_F(ContainerTest, ListenFromABuildEndsWithThatBuild) {
    ProviderContainer container;
    container.read(listenerProvider);
    container.notifier(counterProvider).set(1);
    container.notifier(settingsProvider).setLang("fr");
    container.notifier(counterProvider).set(2);
    EXPECT_EQ(events, (std::vector<std::string>{"build counter", "en saw 1", "fr saw 2"}));
}

// Watches itself, so building it is a cycle; reading the provider above it must throw rather than
// recurse.
const Provider<int> selfProvider{[](Ref& ref) { return ref.watch(selfProvider) + 1; }};
const Provider<int> aboveSelfProvider{[](Ref& ref) { return ref.watch(selfProvider) + 1; }};

TEST_F(ContainerTest, CyclesAndWatchOutsideABuildAreRefused) {
    ProviderContainer container;
    EXPECT_THROW(container.read(aboveSelfProvider), std::logic_error);
    // Watching through ref() outside a build is refused with logic_error.
    EXPECT_THROW(container.notifier(cartProvider).watchOutsideBuild(), std::logic_error);
}

class Disposing : public Notifier<int> {
  public:
    ~Disposing() override { log("destroy notifier"); }
    int build(Ref& ref) override {
        ref.onDispose([] { log("dispose notifier build"); });
        return ref.watch(doubledProvider);
    }
};
const NotifierProvider<Disposing> disposingProvider;

// Ending the container runs the notifier's build disposers before those of doubled, which it
// depends on, then destroys the notifier and stops the stream of sourceA.
TEST_F(ContainerTest, EndingDisposesDependantsFirstThenDestroysNotifiers) {
    sourceA = {};
    {
        ProviderContainer container;
        container.read(disposingProvider);
        container.read(latestProvider);
        events.clear();
    }
    EXPECT_EQ(sourceA.stops, 1);
    EXPECT_EQ(events, (std::vector<std::string>{"dispose notifier build", "dispose doubled first 0",
                                                "dispose doubled second 0", "destroy notifier"}));
}

} // namespace
