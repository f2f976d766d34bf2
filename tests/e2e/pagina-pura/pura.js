// The bare page's terminals and feeds. The layout comes in the address
// (`?l=` JSON: each pane's box as the application's page placed it, and the
// widget's colours and font); every terminal is made as the application's
// terminal factory makes it. Output is handed to the widget as the
// application's page hands a pane's output, announced the same way
// (`window.__morvikEvento('pty-output', …)`) so the same measuring code runs
// on both pages. `?auto=vazao` runs the 10 MB measurement by itself and posts
// its figures to `/resultado`, for a browser nothing drives.
(() => {
  const parametros = new URLSearchParams(location.search);
  const layout = JSON.parse(parametros.get('l'));
  const terminais = new Map();

  const anunciar = (pane, text) => window.__morvikEvento?.('pty-output', { pane, text });

  function criar(caixa) {
    const el = document.createElement('zd-terminal');
    el.dataset.pane = caixa.pane;
    Object.assign(el.style, { left: `${caixa.x}px`, top: `${caixa.y}px`, width: `${caixa.w}px`, height: `${caixa.h}px`, background: layout.fundo });
    const dentro = document.createElement('div');
    dentro.style.width = '100%';
    dentro.style.height = '100%';
    el.append(dentro);
    document.body.append(el);
    const term = new Terminal({
      lineHeight: 1.25, cursorBlink: true, allowProposedApi: false,
      theme: { background: layout.fundo, foreground: layout.tinta, cursor: layout.tinta, cursorAccent: layout.fundo },
      fontFamily: layout.fonte.familia, fontWeight: layout.fonte.peso, fontSize: layout.fonte.tamanho,
    });
    term.parser.registerCsiHandler({ prefix: '?', final: 'n' }, () => false);
    const ajuste = new FitAddon.FitAddon();
    term.loadAddon(ajuste);
    term.options.linkHandler = { activate: () => undefined };
    term.loadAddon(new WebLinksAddon.WebLinksAddon(() => undefined));
    term.registerLinkProvider({ provideLinks: (_y, devolver) => devolver(undefined) });
    term.attachCustomKeyEventHandler(() => true);
    term.open(dentro);
    try {
      term.loadAddon(new WebglAddon.WebglAddon());
    } catch {
      // No WebGL2 here, as in the application's web view without a render node: the default renderer draws.
    }
    ajuste.fit();
    terminais.set(caixa.pane, term);
    return term;
  }

  /** What the widget would be handed by the program: the pty turns each line feed into CR LF. */
  const escrever = (pane, texto) => {
    anunciar(pane, texto);
    terminais.get(pane).write(texto);
  };

  // The typing pane's shell: a prompt, and each key echoed as the line editor echoes it.
  function ecoar(pane) {
    const term = terminais.get(pane);
    escrever(pane, '$ ');
    term.onData((d) => escrever(pane, d === '\r' ? '\r\n$ ' : d));
  }

  /** 10 MB between two marks, in pieces of 64 KiB with at most 256 KiB not yet parsed, as fast as the widget takes them. */
  function vazao(pane, rodada, bytes, linha) {
    const term = terminais.get(pane);
    const corpo = linha.replaceAll('\n', '\r\n');
    const pedaco = corpo.repeat(Math.ceil(65536 / corpo.length));
    const linhas = Math.ceil(bytes / linha.length);
    const ultima = linha.slice(0, bytes - (linhas - 1) * linha.length).replaceAll('\n', '\r\n');
    const fim = new RegExp(`^FIM-VAZAO${rodada}$`, 'm');
    return new Promise((resolve) => {
      const inicio = performance.now();
      escrever(pane, `INICIO-VAZAO${rodada}\r\n`);
      let restantes = linhas - 1;
      let pendentes = 0;
      const porPedaco = pedaco.length / corpo.length;
      const alimentar = () => {
        while (restantes > 0 && pendentes < 4) {
          const n = Math.min(porPedaco, restantes);
          const texto = n === porPedaco ? pedaco : corpo.repeat(n);
          restantes -= n;
          pendentes++;
          anunciar(pane, texto);
          term.write(texto, () => { pendentes--; alimentar(); });
        }
        if (restantes === 0 && pendentes === 0 && !alimentar.feito) {
          alimentar.feito = true;
          escrever(pane, `${ultima}\r\nFIM-VAZAO${rodada}\r\n`);
          const olhar = () => {
            if (fim.test(tela(pane))) resolve((performance.now() - inicio) / 1000);
            else setTimeout(olhar, 10);
          };
          setTimeout(olhar, 0);
        }
      };
      alimentar();
    });
  }

  // Every busy pane prints 10 lines of 61 characters every 200 ms, as the shell loop of the application's check does.
  const fluxos = new Map();
  function imprimir(panes, ligar) {
    for (const [n, pane] of panes.entries()) {
      clearTimeout(fluxos.get(pane));
      if (!ligar) continue;
      let bloco = 0;
      const passo = () => {
        bloco++;
        let texto = '';
        for (let i = 1; i <= 10; i++) texto += `painel ${n + 1} bloco ${bloco} linha ${String(i).padStart(2, '0')} ...............................\r\n`;
        escrever(pane, texto);
        fluxos.set(pane, setTimeout(passo, 200));
      };
      passo();
    }
  }

  function tela(pane) {
    const term = terminais.get(pane);
    if (!term) return null;
    const b = term.buffer.active;
    const linhas = [];
    for (let i = 0; i < b.length; i++) linhas.push(b.getLine(i)?.translateToString(true) ?? '');
    return linhas.join('\n');
  }

  window.__morvikTerminais = { tela, tamanho: (p) => { const t = terminais.get(p); return t ? { cols: t.cols, rows: t.rows } : null; } };
  window.__pura = {
    pronta: false,
    vazao, ecoar, imprimir,
  };

  document.fonts.load(`${layout.fonte.peso} ${layout.fonte.tamanho}px "JetBrains Mono"`).finally(async () => {
    for (const caixa of layout.caixas) criar(caixa);
    window.__pura.pronta = true;
    const auto = parametros.get('auto');
    if (auto === 'vazao') {
      const pane = layout.caixas[0].pane;
      const segundos = [];
      for (let r = 0; r < Number(parametros.get('rodadas') ?? 1); r++) {
        terminais.get(pane).reset();
        segundos.push(await vazao(pane, r, Number(parametros.get('bytes')), parametros.get('linha')));
      }
      await fetch('/resultado', { method: 'POST', body: JSON.stringify({ segundos, userAgent: navigator.userAgent }) });
    }
  });
})();
