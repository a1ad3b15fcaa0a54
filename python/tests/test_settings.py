"""tallygate.settings checks what it is given as the library does, stores
nothing when anything is invalid, and chooses the wide-area product."""
import pytest

import tallygate
from conftest import use_channel

settings = tallygate.settings


def test_values_of_the_types_the_stub_names_are_taken_in_their_stored_form(sim):
    saved = settings.read_all()
    try:
        settings.update({"APISvrPort": 10002, "async": True, "Timeout": 2.5, "channel": tallygate.eLAN})
        assert [settings.read(key) for key in ("APISvrPort", "async", "Timeout", "Channel")] == ["10002", "True", "2.5", "1"]
        assert settings.check("Encode", 0) == "False"
        with pytest.raises(TypeError, match="not list"):
            settings.write("AccountDB", ["not", "a", "setting"])
    finally:
        settings.update({key: saved[key] for key in ("APISvrPort", "async", "Timeout", "Channel")})
    assert settings.read_all() == saved


@pytest.mark.parametrize("key, value, says", [
    ("Channel", "abc", "Channel takes 0, 1"),
    ("Channel", 3, "Channel takes"),
    ("APISvrPort", 0, "APISvrPort takes a port number"),
    ("APISvrPort", "65536", "APISvrPort takes"),
    ("Encode", "yes", "Encode takes True or False"),
    ("Chanel", "1", 'unknown setting "Chanel"; known settings: Channel, DBServerIP'),
])
def test_a_refused_value_stores_nothing(sim, key, value, says):
    before = settings.read_all()
    with pytest.raises(tallygate.SettingsError, match=says):
        settings.update({"AccountDB": "changed", key: value})
    with pytest.raises(tallygate.SettingsError, match=says):
        settings.write(key, value)
    assert settings.read_all() == before


def test_working_values_read_as_their_type_and_are_checked(lan):
    working = settings.working
    working["APISvrPort"] = 10002
    working["NoValNoField"] = 1
    working["Retries"] = 2
    assert (working["APISvrPort"], working["NoValNoField"], working["Retries"], working["Channel"]) == ("10002", True, 2, 1)
    assert working["Timeout"] == 30.0
    for name, value in [("APISvrPort", "port"), ("Channel", 7), ("NoValNoField", "maybe")]:
        with pytest.raises(tallygate.SettingsError, match=name + " takes"):
            working[name] = value
    assert working["APISvrPort"] == "10002"
    with pytest.raises(tallygate.SettingsError, match="unknown setting"):
        working["Chanel"] = 1
    with pytest.raises(KeyError, match="RoutingServiceUrl is a saved setting only"):
        working["RoutingServiceUrl"]
    assert "Timeout" in working and "RoutingServiceUrl" not in working
    assert list(working) == [info.name for info in settings.known() if info.working]
    assert settings.read("APISvrPort") == str(lan.port), "the store is not touched"


def test_the_known_settings_say_what_they_take(sim):
    known = {info.name: info for info in settings.known()}
    assert known["client_secret"].secret and not known["AccountDB"].secret
    assert (known["Timeout"].default, known["Timeout"].saved) == ("30", True)
    assert (known["netid"].saved, known["netid"].working) == (False, True)
    assert "65535" in known["APISvrPort"].takes


def test_a_product_is_listed_and_chosen_without_a_screen(sim):
    use_channel(sim, tallygate.eLAN)
    settings.working["Channel"] = tallygate.eWAN
    products = settings.list_products()
    assert products and all(product.serverUrl and product.netid for product in products)

    chosen = products[-1]
    settings.choose_product(chosen.name)
    assert (settings.working["SSHServerIP"], settings.working["netid"]) == (chosen.serverUrl, chosen.netid)
    assert "RURIRA_Verova" in [account["FDBName"] for account in tallygate.CSync().GetAcctList()]

    settings.choose_product(settings.Product("by hand", sim.url, "net-by-hand"))
    assert settings.working["netid"] == "net-by-hand"
    with pytest.raises(tallygate.SettingsError, match="没有名为“no such product”的产品"):
        settings.choose_product("no such product")
