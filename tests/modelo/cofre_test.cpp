/*
 * Tests the password vault. It seals and opens passwords in the current format with the user's
 * key, and chooses between current and older formats from the stored tag and the leading bytes.
 * Older passwords open with an AES key that is read from a "Local State" JSON file in a legacy
 * folder and unsealed with the user's key. The fixture gives each test a fresh temporary folder, a
 * user key inside it and the legacy path. Its helpers write that JSON file and turn each opening
 * into "ok:" plus the password or the error's message, so every case compares a single string.
 */
#include "modelo/cofre.hpp"

#include <fstream>
#include <optional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "apoio/legado.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "comum/base64.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;
using teste::PastaTemporaria;
using teste::selar_senha_antiga;

// Computed once with Node's crypto (aes-256-gcm): key 00 01 … 1f, nonce a1 a2 … ac.
constexpr std::uint8_t chave_conhecida[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                              16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
// The text that cifrada_conhecida must open to under chave_conhecida; its non-ASCII letters show
// that UTF-8 passes through intact.
constexpr std::string_view senha_conhecida = "Senha antiga ção ✓";
constexpr std::string_view cifrada_conhecida = "djEwoaKjpKWmp6ipqqusdYrpB5V1XwH6F9URdAFrsMH4Cs3r1kWEs8FVKmUvkT5bB/82Y/8=";
// The same key's older-format seal of an empty password: opening it must give "ok:" with nothing
// after.
constexpr std::string_view cifrada_vazia_v11 = "djExoaKjpKWmp6ipqqusWvrioidwQrvh5d6SBY8MoQ==";  // 31 bytes

// These user-facing sentences are compared exactly, so any change of wording in the vault has to
// be repeated here.
const std::string msg_cofre = "A chave pessoal guardada neste computador não conseguiu abrir a senha. Salve a conta novamente neste computador.";
const std::string msg_sem_local_state = "Não encontrei o cofre da versão Electron. Salve a senha novamente.";
const std::string msg_sem_chave = "Chave antiga indisponível. Salve a senha novamente.";
const std::string msg_incompativel = "Cofre antigo incompatível. Salve a senha novamente.";
const std::string msg_migrar = "Não foi possível migrar a senha. Salve a conta novamente.";

// Views the string's bytes without copying; the span is valid only while the string's storage
// lives.
std::span<const std::uint8_t> como_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
std::string b64(std::string_view s) { return base64::codificar(como_bytes(s)); }

class CofreTest : public ::testing::Test {
 protected:
  PastaTemporaria pasta_;
  // Members initialise in declaration order, so pasta_ already exists when chave and legada take
  // paths inside it.
  ChaveUsuario chave{pasta_.caminho() / "chave"};
  fs::path legada = pasta_.caminho() / "Pellucar";

  void escrever_local_state(std::string_view texto) {
    fs::create_directories(legada);
    std::ofstream(legada / "Local State", std::ios::binary) << texto;
  }
  // The older edition's key file: "DPAPI" and the key sealed for the user, in base64.
  std::string chave_antiga_selada(std::span<const std::uint8_t> aes) {
    // Seals with the same user key that abrir later opens with, so the written "Local State" is
    // one that this user can read.
    auto selada = cofre_windows(chave, aes, DirecaoCofre::proteger);
    EXPECT_TRUE(selada);
    std::string blob = "DPAPI";
    blob.append(selada->texto());
    return b64(blob);
  }
  void local_state_com_chave(std::span<const std::uint8_t> aes) {
    // The unrelated "outro" member shows that other keys in the JSON are ignored.
    escrever_local_state(R"({"os_crypt":{"encrypted_key":")" + chave_antiga_selada(aes) + R"("},"outro":[1,2]})");
  }
  std::string abrir(std::string_view cifrada, std::string_view formato = "") {
    auto r = abrir_senha(chave, cifrada, formato, legada);
    return r ? "ok:" + std::string(r->texto()) : r.error().mensagem();
  }
};

TEST_F(CofreTest, SelaEAbreNoFormatoAtual) {
  // The empty password is included to show that an empty plaintext seals and opens like any other.
  for (std::string_view senha : {std::string_view("çãõ ✓ 密码 😀"), std::string_view("")}) {
    auto cifrada = proteger_senha(chave, senha);
    ASSERT_TRUE(cifrada) << cifrada.error().cadeia();
    auto decodificada = base64::decodificar(*cifrada);
    ASSERT_TRUE(decodificada);
    // Re-encoding the decoded bytes reproduces the text, so the seal is canonical padded standard
    // base64.
    EXPECT_EQ(base64::codificar(*decodificada), *cifrada);
    EXPECT_EQ(abrir(*cifrada, formato_senha_atual), "ok:" + std::string(senha));
    // An older file's login without a tag still opens a current seal.
    EXPECT_EQ(abrir(*cifrada, ""), "ok:" + std::string(senha));
  }
}

TEST_F(CofreTest, EscolhaDoFormato) {
  struct Caso {
    std::string_view formato;
    std::string_view inicio;
    FormatoSenha esperado;
  } casos[] = {
      {"dpapi-velk-v1", "v10 resto", FormatoSenha::atual},
      {"dpapi-velk-v1", "v11 resto", FormatoSenha::atual},
      {"", "v10 resto", FormatoSenha::antigo},
      {"", "v11", FormatoSenha::antigo},
      {"outro", "v10 resto", FormatoSenha::antigo},
      {"DPAPI-VELK-V1", "v10 resto", FormatoSenha::antigo},
      {"dpapi-velk-v1 ", "v11 resto", FormatoSenha::antigo},
      {"", "v1", FormatoSenha::atual},
      {"", "", FormatoSenha::atual},
      {"", "v12 resto", FormatoSenha::atual},
      {"", "V10 resto", FormatoSenha::atual},
      {"", "\x01\x00\x00\x00", FormatoSenha::atual},
  };
  for (const auto& c : casos)
    EXPECT_EQ(escolher_formato(c.formato, como_bytes(c.inicio)), c.esperado) << c.formato << " / " << c.inicio;

  // With the tag, bytes that look older still go to the user's seal, which refuses them.
  local_state_com_chave(chave_conhecida);
  // Although "Local State" holds the right key, the tag sends these bytes to the user's seal,
  // which fails with msg_cofre instead of migrating them.
  EXPECT_EQ(abrir(cifrada_conhecida, formato_senha_atual), msg_cofre);
}

TEST_F(CofreTest, AbreSenhaAntigaComAChaveDoLocalState) {
  local_state_com_chave(chave_conhecida);
  EXPECT_EQ(abrir(cifrada_conhecida), "ok:" + std::string(senha_conhecida));
  // An unknown tag behaves like no tag at all.
  EXPECT_EQ(abrir(cifrada_conhecida, "qualquer"), "ok:" + std::string(senha_conhecida));
  EXPECT_EQ(abrir(cifrada_vazia_v11), "ok:");

  auto bytes = *base64::decodificar(cifrada_conhecida);
  // Each single-bit flip breaks authentication and is reported as a failed migration, not as a
  // format error.
  for (std::size_t i : {std::size_t{5}, std::size_t{20}, bytes.size() - 1}) {  // nonce, ciphertext, tag
    auto alterado = bytes;
    alterado[i] ^= 0x01;
    EXPECT_EQ(abrir(base64::codificar(alterado)), msg_migrar) << i;
  }
  auto curta = *base64::decodificar(cifrada_vazia_v11);
  // Dropping one byte leaves too few bytes for the seal's parts, which gets its own message
  // instead of the migration one.
  curta.pop_back();
  EXPECT_EQ(abrir(base64::codificar(curta)), "Senha antiga inválida.");

  // Another key in "Local State" cannot open it.
  std::uint8_t outra[32] = {9};
  local_state_com_chave(outra);
  EXPECT_EQ(abrir(cifrada_conhecida), msg_migrar);
}

TEST_F(CofreTest, FalhasDoCofreAntigo) {
  std::uint8_t curta[16] = {};
  // Carries the right prefix but bytes that no user key sealed, so it passes the prefix check and
  // fails in the user's seal.
  const std::string selada_alheia = b64("DPAPI" + std::string(60, 'x'));
  struct Caso {
    const char* nome;
    std::optional<std::string> local_state;  // nullopt: no file
    std::string esperado;                    // exact message, or a prefix ending in "…"
  } casos[] = {
      {"sem Local State", std::nullopt, msg_sem_local_state},
      {"JSON quebrado", "{\"os_crypt\": {", "…at line 1 column 15"},
      {"com BOM", "\xEF\xBB\xBF{}", "byte order mark…"},
      {"sem os_crypt", R"({"outro":{}})", msg_sem_chave},
      {"os_crypt não é objeto", R"({"os_crypt":"x"})", msg_sem_chave},
      {"encrypted_key número", R"({"os_crypt":{"encrypted_key":5}})", msg_sem_chave},
      {"raiz lista", R"([{"os_crypt":{"encrypted_key":"RFBBUEk="}}])", msg_sem_chave},
      {"encrypted_key sem padding", R"({"os_crypt":{"encrypted_key":"RFBBUEk"}})", "Base64 inválido…"},
      {"chave de 4 bytes", R"({"os_crypt":{"encrypted_key":")" + b64("DPAP") + "\"}}", msg_incompativel},
      {"sem prefixo DPAPI", R"({"os_crypt":{"encrypted_key":")" + b64("XPAPI123456") + "\"}}", msg_incompativel},
      {"selada por outro", R"({"os_crypt":{"encrypted_key":")" + selada_alheia + "\"}}", msg_cofre},
      {"chave de 16 bytes", R"({"os_crypt":{"encrypted_key":")" + chave_antiga_selada(curta) + "\"}}",
       "Chave antiga inválida"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // Each case starts with no legacy folder, so a file left by the previous case cannot leak in.
    fs::remove_all(legada);
    if (c.local_state) escrever_local_state(*c.local_state);
    std::string r = abrir(cifrada_conhecida);
    if (c.esperado.ends_with("…")) {
      // The ellipsis is three bytes in UTF-8, hence the cut of 3 when turning it into a prefix or
      // a suffix.
      EXPECT_TRUE(r.starts_with(c.esperado.substr(0, c.esperado.size() - 3))) << r;
    } else if (c.esperado.starts_with("…")) {
      EXPECT_TRUE(r.ends_with(c.esperado.substr(3))) << r;
    } else {
      EXPECT_EQ(r, c.esperado);
    }
  }
  // The reading error stays attached as the cause.
  fs::remove_all(legada);
  // With no legacy folder at all, the refusal must still keep the underlying reading error as its
  // cause.
  auto r = abrir_senha(chave, cifrada_conhecida, "", legada);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().causa(), nullptr);
}

TEST_F(CofreTest, FalhasDaSenhaAtual) {
  auto boa = *proteger_senha(chave, "segredo");
  // Removing the final "=" leaves incomplete padding, and a leading space is outside the alphabet;
  // the strict decoder refuses both before any unsealing.
  EXPECT_TRUE(abrir(boa.substr(0, boa.size() - 1), formato_senha_atual).starts_with("Base64 inválido")) << "sem um =";
  EXPECT_TRUE(abrir(" " + boa, formato_senha_atual).starts_with("Base64 inválido"));

  // Sealed for another user (another key): the one sentence, with the reason as its cause.
  ChaveUsuario alheia(chave.pasta()->parent_path() / "alheia");
  auto de_outro = *proteger_senha(alheia, "segredo");
  auto r = abrir_senha(chave, de_outro, formato_senha_atual, legada);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().mensagem(), msg_cofre);
  EXPECT_NE(r.error().causa(), nullptr);

  // Bytes that open but are not UTF-8.
  for (std::string_view invalida : {std::string_view("\xff"), std::string_view("a\xc3"), std::string_view("\xed\xa0\x80"),
                                    std::string_view("\xc0\xaf")}) {
    // Sealing accepts any bytes, but opening checks UTF-8 after unsealing: a lone high byte, a
    // truncated sequence, a surrogate and an overlong form are all refused.
    EXPECT_EQ(abrir(*proteger_senha(chave, invalida), formato_senha_atual), "Formato da senha inválido");
  }
}

TEST_F(CofreTest, SelarNoFormatoAntigoPreparaUmaPastaQueAbre) {
  // Writes a "Local State" into legada and returns an older-format seal that abrir must open
  // through it.
  auto primeira = selar_senha_antiga(chave, legada, "chave-simulada-prova");
  ASSERT_TRUE(primeira) << primeira.error().cadeia();
  auto segunda = selar_senha_antiga(chave, legada, "outra ção");  // reuses the folder's key
  ASSERT_TRUE(segunda) << segunda.error().cadeia();
  EXPECT_EQ(abrir(*primeira), "ok:chave-simulada-prova");
  EXPECT_EQ(abrir(*segunda), "ok:outra ção");
  // The produced seal is recognised as older from its leading bytes alone, with no tag.
  EXPECT_EQ(escolher_formato("", *base64::decodificar(*primeira)), FormatoSenha::antigo);

  std::ifstream f(legada / "Local State");
  // With exceptions turned off, a parse failure returns a discarded value, so is_object fails the
  // assertion instead of throwing.
  auto estado = nlohmann::json::parse(f, nullptr, false);
  ASSERT_TRUE(estado.is_object());
  EXPECT_TRUE(estado["os_crypt"]["encrypted_key"].is_string());
}

}  // namespace
}  // namespace velk
