// The content server's request scripts and posts for nginx (njs), answered from the JSON lists
// of the content folder's dados/ as tonvika-server answers them. nginx serves the pictures and
// audios itself; this module only reads the lists.
import fs from 'fs';

const TEXT = 'text/plain; charset=utf-8';
const JSON_TYPE = 'application/json; charset=utf-8';
const HTML = 'text/html; charset=utf-8';

function answer(r, status, type, body) {
  r.headersOut['Content-Type'] = type;
  r.return(status, body);
}

function notFound(r) {
  answer(r, 404, TEXT, 'Não encontrado\n');
}

// A query or form value as the demo server reads it: the first of repeated names.
function first(value) {
  return Array.isArray(value) ? value[0] : value;
}

function decodeFormPart(text) {
  try {
    return decodeURIComponent(text.replace(/\+/g, ' '));
  } catch (e) {
    return text;
  }
}

function decodeForm(text) {
  const fields = {};
  (text || '').split('&').forEach(function (pair) {
    if (pair === '') return;
    const equals = pair.indexOf('=');
    const name = decodeFormPart(equals < 0 ? pair : pair.slice(0, equals));
    if (!(name in fields)) fields[name] = decodeFormPart(equals < 0 ? '' : pair.slice(equals + 1));
  });
  return fields;
}

// The whole list of dados/FILE, or, with a key, the list stored under it in the file's object
// (an unknown key gives an empty list, as a query without rows would).
function list(r, file, key) {
  let data;
  try {
    data = JSON.parse(fs.readFileSync(r.variables.document_root + '/dados/' + file, 'utf8'));
  } catch (e) {
    answer(r, 500, TEXT, 'Conteúdo com defeito: ' + file + '\n');
    return;
  }
  let rows = [];
  if (key === undefined && Array.isArray(data)) rows = data;
  const keyed = data !== null && typeof data === 'object' && !Array.isArray(data);
  if (key !== undefined && keyed && Object.prototype.hasOwnProperty.call(data, key)) {
    rows = data[key];
  }
  answer(r, 200, JSON_TYPE, JSON.stringify(rows, null, 2) + '\n');
}

function version(r) {
  const sver = r.variables.tonvika_version || '';
  const surl = r.variables.tonvika_update_url || '';
  answer(r, 200, TEXT, 'Sver=' + encodeURIComponent(sver) + '&Surl=' + encodeURIComponent(surl));
}

// GET mobile/listas/queries/SCRIPT
function script(r) {
  if (r.method !== 'GET' && r.method !== 'HEAD') return notFound(r);
  const name = r.uri.slice(r.uri.lastIndexOf('/') + 1);
  const args = r.args;
  const has = (n) => args[n] !== undefined;
  switch (name) {
    case 'request_update.php': return version(r);
    case 'request_list_banners.php': return list(r, 'banners.json');
    case 'request_list_videos.php': return list(r, 'videos.json');
    case 'request_list_depoimentos.php': return list(r, 'depoimentos.json');
    case 'request_list_videos_audios.php':
      if (has('id_video')) return list(r, 'videos_audios.json', first(args.id_video));
      break;
    case 'request_list_exercicios_packs.php': {
      const kind = first(args.exercicios);
      if (kind === 'packs' && has('moeda')) return list(r, 'packs.json');
      if (kind === 'modulos' && has('pack')) return list(r, 'modulos.json', first(args.pack));
      if (kind === 'exercicios' && has('modulo')) {
        return list(r, 'exercicios.json', first(args.modulo));
      }
      break;
    }
    default: return notFound(r);
  }
  answer(r, 400, TEXT, 'Parâmetros inválidos\n');
}

function formOf(r) {
  const type = r.headersIn['Content-Type'] || '';
  return type.startsWith('application/x-www-form-urlencoded') ? decodeForm(r.requestText) : {};
}

// POST mobile/phpMailRegister.php: an address with an @ is taken.
function mailRegister(r) {
  if (r.method !== 'POST') return notFound(r);
  const email = formOf(r).email || '';
  answer(r, 200, TEXT, email.indexOf('@') >= 0 ? 'retorno=Success' : 'retorno=Invalid');
}

// POST form/submit?formId=2: the marketing form's thanks.
function leadForm(r) {
  if (r.method !== 'POST' || first(r.args.formId) !== '2') return notFound(r);
  answer(r, 200, HTML, '<!DOCTYPE html><html lang="pt-BR"><body><p>Obrigado! Seu ' +
                           'e-mail foi cadastrado.</p></body></html>\n');
}

export default {script, mailRegister, leadForm, notFound};
