/*
 * Tests the table of embedded interface assets. The real table from recursos_embutidos is compared
 * byte for byte with the files under the source root, and lookup is checked to be by exact path
 * only. Tables built from hand-made Brotli entries show that a damaged entry never yields bytes.
 * tipo_conteudo is checked against extensions, and a small path resolver checks that every src,
 * href and CSS url in the pages names an entry. Finally, montar_contexto_app and
 * montar_em_pilha_grande are checked for the product data, the logo icon and the handling of a
 * builder that throws.
 */
#include "aplicacao/recursos.hpp"

#include <brotli/encode.h>
#include <pthread.h>
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "aplicacao/contexto_app.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// VELK_FONTES is the source root; every file the entries are compared with is read relative to it.
const fs::path raiz = VELK_FONTES;
// Served paths whose bytes come from the npm packages rather than the interface folder; the fonts
// are served under /fontes and the licence file under a different name.
const std::map<std::string, fs::path> fontes_npm = {
    {"/fontes/geist-latin-wght-normal.woff2",
     raiz / "node_modules/@fontsource-variable/geist/files/geist-latin-wght-normal.woff2"},
    {"/fontes/geist-mono-latin-wght-normal.woff2",
     raiz / "node_modules/@fontsource-variable/geist-mono/files/geist-mono-latin-wght-normal.woff2"},
    {"/fontes/LICENCA-GEIST-OFL.txt", raiz / "node_modules/@fontsource-variable/geist/LICENSE"},
};

// Maps a served path to the source file that must hold the same bytes. A font path goes to its
// package file; any other path drops its leading slash and is looked up under interface, so
// "/classes/rogue.svg" becomes interface/classes/rogue.svg.
fs::path origem_de(const std::string& caminho) {
  auto it = fontes_npm.find(caminho);
  return it != fontes_npm.end() ? it->second : raiz / "interface" / caminho.substr(1);
}

// Reads a whole file as bytes; a file that cannot be opened adds a failure and yields an empty
// vector instead of stopping the test.
Bytes ler(const fs::path& arquivo) {
  std::ifstream in(arquivo, std::ios::binary);
  EXPECT_TRUE(in) << arquivo;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string texto(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Builds a Brotli stream at quality 5 for hand-made entries. The buffer is the encoder's
// worst-case bound plus slack; tamanho goes in as the capacity and comes back as the written
// length, which the resize keeps.
Bytes comprimir(const std::string& s) {
  Bytes saida(BrotliEncoderMaxCompressedSize(s.size()) + 16);
  std::size_t tamanho = saida.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, s.size(),
                                    reinterpret_cast<const uint8_t*>(s.data()), &tamanho,
                                    saida.data()));
  saida.resize(tamanho);
  return saida;
}

TEST(TabelaEmbutida, TemCadaArquivoDaInterfaceEAsFontesComOsMesmosBytes) {
  auto recursos = recursos_embutidos();

  std::set<std::string> esperados;
  // Every regular file under interface is expected as a served path with forward slashes, e.g.
  // interface/classes/bully.svg becomes "/classes/bully.svg".
  for (const auto& e : fs::recursive_directory_iterator(raiz / "interface")) {
    if (e.is_regular_file()) {
      esperados.insert("/" + e.path().lexically_relative(raiz / "interface").generic_string());
    }
  }
  for (const auto& [caminho, _] : fontes_npm) esperados.insert(caminho);

  std::set<std::string> presentes;
  // Each entry must both decompress and match its source exactly; the present paths must then
  // equal the expected set, so an extra or a missing asset fails.
  for (const auto& e : recursos) {
    presentes.insert(std::string(e.caminho));
    auto bytes = recursos.obter(e.caminho);
    ASSERT_TRUE(bytes) << e.caminho;
    EXPECT_EQ(*bytes, ler(origem_de(std::string(e.caminho)))) << e.caminho;
  }
  EXPECT_EQ(presentes, esperados);
  // The pages, their scripts and styles, the pictures, the fonts with their licence, and the page
  // library of the game views: nothing more, nothing less.
  const std::set<std::string> fixos = {"/index.html",
                                       "/mini.html",
                                       "/painel.js",
                                       "/mini.js",
                                       "/ponte.js",
                                       "/i18n.js",
                                       "/textos.js",
                                       "/estilo.css",
                                       "/tema.css",
                                       "/logo.png",
                                       "/classes/bully.svg",
                                       "/classes/tactician.svg",
                                       "/classes/rogue.svg",
                                       "/fontes/geist-latin-wght-normal.woff2",
                                       "/fontes/geist-mono-latin-wght-normal.woff2",
                                       "/fontes/LICENCA-GEIST-OFL.txt",
                                       "/dom.js"};
  // Pinning the list as well catches a file added to or dropped from the interface folder, which
  // the comparison above would follow silently.
  EXPECT_EQ(presentes, fixos);
}

TEST(TabelaEmbutida, SoEncontraCaminhosExatos) {
  auto recursos = recursos_embutidos();
  // Lookup is byte for byte: there is no case folding, no trailing slash, no directory or index
  // fallback, and no path without its leading slash; the source-tree folder name is not part of a
  // served path either.
  for (const char* caminho : {"/favicon.ico", "/interface/index.html", "index.html", "/",
                              "", "/index.html/", "/INDEX.HTML", "/index.htm", "/fontes"}) {
    EXPECT_FALSE(recursos.obter(caminho)) << caminho;
    EXPECT_FALSE(recursos.servir(caminho)) << caminho;
  }
  // servir refuses the same paths; on a hit it returns the decompressed bytes together with the
  // content type.
  auto pagina = recursos.servir("/index.html");
  ASSERT_TRUE(pagina);
  EXPECT_EQ(pagina->tipo, "text/html; charset=utf-8");
  EXPECT_EQ(pagina->conteudo, ler(raiz / "interface/index.html"));
}

// A table given out of order, with entries whose stream or recorded size is wrong: the good
// ones are found, the damaged ones are never served, not even in part.
TEST(TabelaEmbutida, EntradaDanificadaNaoEServida) {
  const std::string conteudo = "<p>olá, painel</p>\n";
  const Bytes bom = comprimir(conteudo);
  const Bytes vazio = comprimir("");
  // Bytes that are not expected to decode to the recorded size of 5.
  const Bytes lixo = {0x1b, 0xff, 0x00, 0x42, 0x13};
  // The good stream with its last two bytes cut off, so it ends early.
  Bytes cortado(bom.begin(), bom.end() - 2);
  // The good stream is also listed with sizes one too small and one too large, so a matching
  // decompressed length is required, not just a decode that succeeds.
  const EntradaRecurso entradas[] = {
      {"/z.html", bom, conteudo.size()},
      {"/curto.html", bom, conteudo.size() - 1},
      {"/longo.html", bom, conteudo.size() + 1},
      {"/lixo.html", lixo, 5},
      {"/cortado.html", cortado, conteudo.size()},
      {"/vazio.txt", vazio, 0},
      {"/a.html", bom, conteudo.size()},
  };
  // The entries are given with /z.html first; the assertion below checks that the table holds them
  // sorted by path.
  RecursosEmbutidos recursos(entradas);

  ASSERT_TRUE(std::ranges::is_sorted(recursos.entradas(), {}, &EntradaRecurso::caminho));
  for (const char* caminho : {"/a.html", "/z.html"}) {
    auto bytes = recursos.obter(caminho);
    ASSERT_TRUE(bytes) << caminho;
    EXPECT_EQ(texto(*bytes), conteudo);
  }
  // An empty file, compressed and recorded with size 0, is served as empty bytes, which is
  // distinct from not found.
  auto bytes = recursos.obter("/vazio.txt");
  ASSERT_TRUE(bytes);
  EXPECT_TRUE(bytes->empty());
  for (const char* caminho : {"/curto.html", "/longo.html", "/lixo.html", "/cortado.html"}) {
    EXPECT_FALSE(recursos.obter(caminho)) << caminho;
  }
  // An empty table finds nothing.
  EXPECT_FALSE(RecursosEmbutidos({}).obter("/index.html"));
}

TEST(TipoConteudo, PorExtensao) {
  // The extension is matched case-insensitively and only at the end of the whole path; a dot in a
  // folder name, a trailing dot, no extension and the empty path all fall back to
  // application/octet-stream.
  const std::pair<const char*, const char*> casos[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/ponte.js", "text/javascript; charset=utf-8"},
      {"/tema.css", "text/css; charset=utf-8"},
      {"/fontes/LICENCA-GEIST-OFL.txt", "text/plain; charset=utf-8"},
      {"/logo.png", "image/png"},
      {"/classes/bully.svg", "image/svg+xml"},
      {"/fontes/geist-latin-wght-normal.woff2", "font/woff2"},
      {"/LOGO.PNG", "image/png"},
      {"/dados.bin", "application/octet-stream"},
      {"/sem-extensao", "application/octet-stream"},
      {"/pasta.js/arquivo", "application/octet-stream"},
      {"/arquivo.", "application/octet-stream"},
      {"", "application/octet-stream"},
  };
  for (auto [caminho, tipo] : casos) EXPECT_EQ(tipo_conteudo(caminho), tipo) << caminho;
}

// "/a/b.css" + "../c/d.png" -> "/c/d.png"; references carry no query or fragment here.
std::string resolver(const std::string& base, const std::string& ref) {
  std::vector<std::string> partes;
  // A relative reference is joined to the base's folder, i.e. the base up to and including its
  // last slash.
  std::string caminho = ref.starts_with('/') ? ref : base.substr(0, base.rfind('/') + 1) + ref;
  std::size_t i = 0;
  // The loop runs up to i == size so the last segment is read even without a trailing slash; a
  // find that returns npos is clamped to the size.
  while (i <= caminho.size()) {
    auto fim = std::min(caminho.find('/', i), caminho.size());
    std::string parte = caminho.substr(i, fim - i);
    // A ".." drops the previous segment and never climbs above the root; empty and "." segments
    // are skipped, so "/a//./b" gives "/a/b".
    if (parte == "..") {
      if (!partes.empty()) partes.pop_back();
    } else if (!parte.empty() && parte != ".") {
      partes.push_back(parte);
    }
    i = fim + 1;
  }
  std::string saida;
  // The result always starts with a slash, and a path that resolves to nothing gives the empty
  // string.
  for (const auto& p : partes) saida += "/" + p;
  return saida;
}

// The pages run under a policy that loads only the program's own assets and no inline script,
// so a reference to a missing file or an inline script breaks the page without any error.
TEST(TabelaEmbutida, PaginasEEstilosSoReferenciamEntradasESemScriptEmLinha) {
  auto recursos = recursos_embutidos();
  // A double-quoted value lands in the first group and a single-quoted one in the second; only one
  // group matches, so joining them gives the value. url_css does the same with a third group for
  // unquoted urls.
  const RE2 atributo(R"re((?i)\b(?:src|href)\s*=\s*(?:"([^"]*)"|'([^']*)'))re");
  const RE2 url_css(R"re(url\(\s*(?:"([^"]*)"|'([^']*)'|([^"')\s]+))\s*\))re");
  const RE2 script(R"re((?is)<script\b([^>]*)>(.*?)</script\s*>)re");
  const RE2 manipulador(R"re((?i)<[^>]*\son[a-z]+\s*=)re");
  const RE2 src(R"re((?i)\bsrc\s*=)re");

  int paginas = 0;
  for (const auto& e : recursos) {
    std::string caminho(e.caminho);
    bool html = caminho.ends_with(".html");
    if (!html && !caminho.ends_with(".css")) continue;
    // The first test checks that every entry decodes, so the dereference is expected to hold here.
    std::string corpo = texto(*recursos.obter(e.caminho));

    std::vector<std::string> refs;
    re2::StringPiece resto(corpo);
    std::string a, b, c;
    // FindAndConsume moves resto past each match, so each loop collects every reference in order.
    if (html) {
      while (RE2::FindAndConsume(&resto, atributo, &a, &b)) refs.push_back(a + b);
    } else {
      while (RE2::FindAndConsume(&resto, url_css, &a, &b, &c)) refs.push_back(a + b + c);
    }
    if (html) {
      ++paginas;
      // Each page must yield at least one reference.
      EXPECT_FALSE(refs.empty()) << caminho;
      std::string atributos, conteudo;
      re2::StringPiece scripts(corpo);
      // Every script tag must load a file through src and have only white space between its tags,
      // since the policy blocks inline script.
      while (RE2::FindAndConsume(&scripts, script, &atributos, &conteudo)) {
        EXPECT_TRUE(RE2::PartialMatch(atributos, src)) << caminho << ": <script" << atributos;
        EXPECT_EQ(conteudo.find_first_not_of(" \t\r\n"), std::string::npos) << caminho;
      }
      // An inline event handler attribute such as onclick is inline script too, and none may
      // appear in a page.
      EXPECT_FALSE(RE2::PartialMatch(corpo, manipulador)) << caminho;
    }
    for (const auto& ref : refs) {
      // data: urls and fragment links need no entry; any other reference that contains a colon
      // names another scheme or origin and fails.
      if (ref.starts_with("data:") || ref.starts_with('#')) continue;
      if (ref.find(':') != std::string::npos) {
        ADD_FAILURE() << caminho << " leaves the own origin: " << ref;
        continue;
      }
      // The reference is resolved against the path of the page or stylesheet it appears in, so a
      // url in a stylesheet is relative to that stylesheet's folder.
      EXPECT_TRUE(recursos.obter(resolver(caminho, ref))) << caminho << " names " << ref;
    }
  }
  // At least two pages must have been checked, so a filter that skipped every page would still
  // fail.
  EXPECT_GE(paginas, 2);
}

// Checks for a PNG whose header chunk declares 256 by 256 pixels, bit depth 8 and colour type 6
// (RGBA). The chunk type sits at bytes 12 to 15, width and height are big-endian 32-bit values at
// 16 and 20, and depth and colour type are at 24 and 25; the size check guards those reads.
bool png_rgba_256(const Bytes& png) {
  const Bytes assinatura = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  auto u32 = [&](std::size_t i) {
    return (png[i] << 24u) | (png[i + 1] << 16u) | (png[i + 2] << 8u) | png[i + 3];
  };
  return png.size() > 33 && std::equal(assinatura.begin(), assinatura.end(), png.begin()) &&
         texto(Bytes(png.begin() + 12, png.begin() + 16)) == "IHDR" && u32(16) == 256 &&
         u32(20) == 256 && png[24] == 8 && png[25] == 6;
}

// The product data is fixed in the context, the icon is the logo entry's decoded bytes, and the
// table passed in stays usable through the context.
TEST(ContextoApp, RegistroDoProgramaComIconeDoLogo) {
  auto app = montar_contexto_app(recursos_embutidos());
  EXPECT_EQ(app.nome_produto, "Corvane Automation");
  EXPECT_EQ(app.versao, "3.0.2");
  EXPECT_EQ(app.identificador, "com.pellucar.velk");
  EXPECT_EQ(app.pacote.nome, "Corvane Automation");
  EXPECT_EQ(app.pacote.versao.maior, 3);
  EXPECT_EQ(app.pacote.versao.menor, 0);
  EXPECT_EQ(app.pacote.versao.correcao, 2);
  ASSERT_TRUE(app.icone_png);
  EXPECT_EQ(*app.icone_png, ler(raiz / "interface/logo.png"));
  EXPECT_TRUE(png_rgba_256(*app.icone_png));
  // The table is taken over whole.
  EXPECT_TRUE(app.recursos.obter("/index.html"));
}

TEST(ContextoApp, SemLogoOProgramaAindaParte) {
  const Bytes bom = comprimir("x");
  const Bytes lixo = {1, 2};
  // The first context gets only the page, so there is no logo entry; the second gets a logo that
  // does not decode to its recorded size. Both leave icone_png empty, and the program still gets
  // its name.
  const EntradaRecurso entradas[] = {{"/index.html", bom, 1}, {"/logo.png", lixo, 40}};
  auto app = montar_contexto_app(RecursosEmbutidos(std::span(entradas).first(1)));
  EXPECT_FALSE(app.icone_png);
  EXPECT_EQ(app.nome_produto, "Corvane Automation");
  auto danificado = montar_contexto_app(RecursosEmbutidos(entradas));
  EXPECT_FALSE(danificado.icone_png);
}

// Built on an 8 MiB stack; a builder that throws stops the start with an error, not an abort.
TEST(ContextoApp, MontadoEmPilhaGrandeSemAbortar) {
  std::size_t pilha = 0;
  // The builder records the size of the stack it actually runs on, read from its own thread's
  // attributes.
  auto montado = montar_em_pilha_grande([&] {
    pthread_attr_t atributos;
    pthread_getattr_np(pthread_self(), &atributos);
    pthread_attr_getstacksize(&atributos, &pilha);
    pthread_attr_destroy(&atributos);
    return montar_contexto_app(RecursosEmbutidos({}));
  });
  ASSERT_TRUE(montado);
  EXPECT_EQ((*montado)->nome_produto, "Corvane Automation");
  // 8 << 20 bytes is 8 MiB.
  EXPECT_GE(pilha, std::size_t{8} << 20);

  // An exception thrown by the builder comes back as an error value with a fixed message instead
  // of ending the process.
  auto falhou = montar_em_pilha_grande([]() -> ContextoApp { throw std::bad_alloc(); });
  ASSERT_FALSE(falhou);
  EXPECT_EQ(falhou.error().mensagem(), "Não foi possível montar o aplicativo.");
}

}  // namespace
}  // namespace velk
