// What the checks with the real coding agents share: which set of pinned
// agents runs (MORVIK_AGENTES_REAIS, an npm folder: the oldest supported
// releases unless told otherwise), the home a user who has set each of them up has (signed in with an API
// key, onboarding done, the test folders trusted, every update check and
// report off) pointed at the scripted model server, and the proof that the
// run holds only loopback, so nothing an agent does can leave the machine.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { networkInterfaces } from 'node:os';
import { basename, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const aqui = dirname(fileURLToPath(import.meta.url));
const CONJUNTO = resolve(process.env.MORVIK_AGENTES_REAIS || join(aqui, '../agentes-reais/antigos'));
const AGENTES_REAIS = join(CONJUNTO, 'node_modules/.bin');
/** The set's name, for what its runs leave among the artefacts: two sets may run side by side. */
export const NOME_DO_CONJUNTO = basename(CONJUNTO);
const PACOTES = ['@anthropic-ai/claude-code', '@openai/codex', 'opencode-ai'];

/** A new repository `projetos/<agente>` under `raiz` whose project file makes `agente` its panes' agent; answers its path. */
export function projetoDoAgente(raiz, agente) {
  const pasta = join(raiz, 'projetos', agente);
  mkdirSync(join(pasta, '.morvik'), { recursive: true });
  execFileSync('git', ['init', '-q', '-b', 'main', pasta]);
  writeFileSync(join(pasta, '.morvik', 'projeto.json'), JSON.stringify({ agentePadrao: agente }));
  return pasta;
}

/** The path with the set's agents first, for the program under test. */
export const caminhoComAgentes = () => `${AGENTES_REAIS}:${process.env.PATH}`;

/** The version of the package `pacote` the set installed; fails when the set is not installed. */
function versaoInstalada(pacote) {
  const manifesto = join(CONJUNTO, 'node_modules', pacote, 'package.json');
  assert.ok(existsSync(manifesto), `${pacote} não está instalado em ${CONJUNTO} (scripts/install-deps instala os conjuntos fixados)`);
  return JSON.parse(readFileSync(manifesto, 'utf8')).version;
}

export const CHAVE_ANTHROPIC = 'sk-ant-api03-morvik-teste-0123456789abcdefghijklmnopqrstuvwxyz';
export const CHAVE_OPENAI = 'sk-morvik-teste-0123456789abcdefghijklmnop';
export const MODELO_CLAUDE = 'claude-sonnet-4-5';
export const MODELO_CODEX = 'gpt-5-codex';
export const MODELO_OPENCODE = 'modelo-de-teste';

/**
 * Every log the agents of the home `casa` keep of their sessions (Claude
 * Code's projects, Codex's sessions), read whole: they name the model's
 * answers by the ids the server gave them.
 */
export function registrosDosAgentes(casa) {
  return ['.claude/projects', '.codex/sessions']
    .flatMap((pasta) => (existsSync(join(casa, pasta)) ? readdirSync(join(casa, pasta), { recursive: true })
      .filter((f) => f.endsWith('.jsonl')).map((f) => readFileSync(join(casa, pasta, f), 'utf8')) : []))
    .join('\n');
}

/** Fails unless the only network interface is loopback (the run is in a namespace of its own). */
export function exigirSoLoopback() {
  const interfaces = Object.keys(networkInterfaces());
  assert.deepEqual(interfaces, ['lo'], `a rede do teste não é só loopback: ${interfaces.join(', ')}`);
}

const json = (arquivo, valor) => {
  mkdirSync(dirname(arquivo), { recursive: true });
  writeFileSync(arquivo, `${JSON.stringify(valor, null, 2)}\n`);
};

/**
 * Writes, into the home `casa`, the set-up of the three agents against the
 * model server at `url`, with `pastas` trusted; answers the variables the
 * application must start with (the agents' bin first on its path).
 */
export function prepararAgentes(casa, url, pastas) {
  const versoes = Object.fromEntries(PACOTES.map((pacote) => [pacote, versaoInstalada(pacote)]));
  console.log(`agentes de ${CONJUNTO}: ${PACOTES.map((p) => `${p} ${versoes[p]}`).join(', ')}`);
  // Claude Code: onboarding and the bypass-mode warning seen, the key approved, each folder trusted.
  const projetos = Object.fromEntries(pastas.map((p) => [p, {
    hasTrustDialogAccepted: true, hasCompletedProjectOnboarding: true, allowedTools: [], projectOnboardingSeenCount: 1,
  }]));
  json(join(casa, '.claude.json'), {
    hasCompletedOnboarding: true,
    lastOnboardingVersion: versoes['@anthropic-ai/claude-code'],
    numStartups: 5,
    theme: 'dark',
    bypassPermissionsModeAccepted: true,
    hasAcknowledgedCostThreshold: true,
    customApiKeyResponses: { approved: [CHAVE_ANTHROPIC.slice(-20)], rejected: [] },
    projects: projetos,
  });
  json(join(casa, '.claude/settings.json'), {
    model: MODELO_CLAUDE,
    skipDangerousModePermissionPrompt: true,
    env: {
      ANTHROPIC_BASE_URL: url,
      CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC: '1',
      DISABLE_AUTOUPDATER: '1',
      DISABLE_TELEMETRY: '1',
      DISABLE_ERROR_REPORTING: '1',
      DISABLE_BUG_COMMAND: '1',
    },
  });

  // Codex: a provider of our own on the Responses API, every folder trusted, no update check.
  const confiadas = pastas.map((p) => `[projects.${JSON.stringify(p)}]\ntrust_level = "trusted"\n`).join('\n');
  mkdirSync(join(casa, '.codex'), { recursive: true });
  writeFileSync(join(casa, '.codex/config.toml'), `model = "${MODELO_CODEX}"
model_provider = "teste"
check_for_update_on_startup = false

[model_providers.teste]
name = "Modelo de teste"
base_url = "${url}/v1"
env_key = "OPENAI_API_KEY"
wire_api = "responses"

[analytics]
enabled = false

[otel]
exporter = "none"

${confiadas}`);

  // OpenCode: the same server as an OpenAI-compatible provider, its model the default.
  json(join(casa, '.config/opencode/opencode.json'), {
    $schema: 'https://opencode.ai/config.json',
    autoupdate: false,
    share: 'disabled',
    model: `teste/${MODELO_OPENCODE}`,
    small_model: `teste/${MODELO_OPENCODE}`,
    provider: {
      teste: {
        npm: '@ai-sdk/openai-compatible',
        name: 'Modelo de teste',
        options: { baseURL: `${url}/v1`, apiKey: CHAVE_OPENAI },
        models: { [MODELO_OPENCODE]: { name: 'Modelo de teste', tool_call: true } },
      },
    },
  });

  return {
    PATH: caminhoComAgentes(),
    ANTHROPIC_API_KEY: CHAVE_ANTHROPIC,
    OPENAI_API_KEY: CHAVE_OPENAI,
    // Claude Code refuses to skip its permission prompts as root outside a sandbox.
    IS_SANDBOX: '1',
    DISABLE_AUTOUPDATER: '1',
    OPENCODE_DISABLE_AUTOUPDATE: '1',
    OPENCODE_DISABLE_MODELS_FETCH: '1',
    OPENCODE_DISABLE_LSP_DOWNLOAD: '1',
    OPENCODE_DISABLE_SHARE: '1',
  };
}
